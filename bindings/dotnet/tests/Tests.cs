// The C# binding against a running qzr-terminal, one simulator (own temp
// folder, free ports, stopped by pid) per test. Exit code: failed tests.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Net.Sockets;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using Qzr;

sealed class Simulator : IDisposable
{
    static readonly string Root = Environment.GetEnvironmentVariable("QZR_SOURCE_DIR") ?? ".";
    readonly Process process;
    readonly int controlPort;
    public readonly string Folder;
    public readonly string Host;
    public readonly int Port;
    public readonly string SerialLine;

    public Simulator(string serve = "--tcp 0")
    {
        Folder = Path.Combine(Path.GetTempPath(), "qzrattend-cs-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(Folder);
        string state = Path.Combine(Folder, "terminal.json"), announce = Path.Combine(Folder, "announce");
        File.Copy(Path.Combine(Root, "bindings", "testdata", "terminal.json"), state);
        string program = Environment.GetEnvironmentVariable("QZR_TERMINAL") ?? "qzr-terminal";
        process = Process.Start(new ProcessStartInfo(program,
            "--state \"" + state + "\" --control 0 --announce \"" + announce + "\" " + serve)
            { UseShellExecute = false, RedirectStandardOutput = true }); // a few lines, never read
        DateTime deadline = DateTime.UtcNow.AddSeconds(20);
        while (!File.Exists(announce))
        {
            if (process.HasExited) throw new Exception("qzr-terminal exited with " + process.ExitCode);
            if (DateTime.UtcNow > deadline) throw new Exception("qzr-terminal did not announce itself");
            Thread.Sleep(20);
        }
        foreach (string line in File.ReadAllLines(announce))
        {
            string[] words = line.Split(' ');
            if (words.Length > 6 && words[4] == "tcp") { Host = words[5]; Port = int.Parse(words[6]); }
            if (words[0] == "control") controlPort = int.Parse(words[2]);
            if (words[0] == "line") SerialLine = words[2];
        }
    }

    public string Control(string line)
    {
        using (var client = new TcpClient("127.0.0.1", controlPort))
        using (NetworkStream stream = client.GetStream())
        {
            byte[] request = Encoding.UTF8.GetBytes(line + "\n");
            stream.Write(request, 0, request.Length);
            var answer = new StringBuilder();
            var buffer = new byte[65536];
            while (!answer.ToString().EndsWith("\n"))
            {
                int got = stream.Read(buffer, 0, buffer.Length);
                if (got == 0) throw new Exception("the control connection closed");
                answer.Append(Encoding.UTF8.GetString(buffer, 0, got));
            }
            string text = answer.ToString().Trim();
            if (!text.StartsWith("ok")) throw new Exception(line + " -> " + text);
            return text.Substring(2).Trim();
        }
    }

    public void Punch(int enroll, int attend, string time) =>
        Control("set 0 /generalLog/records/- {\"enrollNumber\": " + enroll + ", \"attendCode\": " + attend +
                ", \"verifyCode\": 1, \"time\": \"" + time + "\"}");

    public void Fault(string json) => Control("fault 0 " + json);

    public Terminal Connect(int timeoutMs = 5000) => Terminal.ConnectNet(Host, Port, timeoutMs: timeoutMs);

    public void Dispose()
    {
        // Stopped by its process id.
        Process.GetProcessById(process.Id).Kill();
        process.WaitForExit();
        Directory.Delete(Folder, true);
    }
}

static class Tests
{
    static void Equal<T>(T expected, T actual, string what = "")
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new Exception(what + " expected <" + expected + "> but got <" + actual + ">");
    }

    static void Same(IEnumerable<string> expected, IEnumerable<string> actual) =>
        Equal(string.Join(" | ", expected), string.Join(" | ", actual));

    static void Bytes(byte[] expected, byte[] actual, string what) =>
        Equal(BitConverter.ToString(expected), BitConverter.ToString(actual), what);

    static E Throws<E>(Action action) where E : Exception
    {
        try
        {
            action();
        }
        catch (E e)
        {
            return e;
        }
        throw new Exception("expected " + typeof(E).Name);
    }

    static string Text(AttendanceRecord r) => r.ToString();

    static void Logs()
    {
        using (var sim = new Simulator())
        using (Terminal terminal = sim.Connect())
        {
            Same(new[] { "2 2024-05-06 08:41:07 verify 1 attend 0", "1 2024-05-06 17:02:30 verify 3 attend 1" },
                 terminal.AttendanceLogs(newOnly: true).Select(Text));
            Equal(0, terminal.AttendanceLogs().Count());
            sim.Punch(7, 2, "2024-05-07 06:00:01");
            Equal(1, terminal.Status.NewAttendanceRecords);
            Same(new[] { "7 2024-05-07 06:00:01 verify 1 attend 2" }, terminal.AttendanceLogs().Select(Text));
            Same(new[] { "1", "2", "1", "7" }, terminal.AttendanceLogs(newOnly: false).Select(r => r.EnrollNumber.ToString()));
            ManagementRecord m = terminal.ManagementLogs().Single();
            Equal("1 7 3 1 2024-05-05 17:00:00", m.ManagerNumber + " " + m.EnrollNumber + " " + m.OperationCode + " " +
                  m.VerifyCode + " " + m.Time.ToString("yyyy-MM-dd HH:mm:ss"));
            // Another download ends a walk in progress.
            IEnumerator<AttendanceRecord> walk = terminal.AttendanceLogs(newOnly: false).GetEnumerator();
            walk.MoveNext();
            terminal.Users();
            Throws<InvalidOperationException>(() => walk.MoveNext());
            terminal.ClearAttendanceLog();
            Equal(0, terminal.Status.AttendanceRecords);
        }
    }

    static void Data()
    {
        using (var sim = new Simulator())
        using (Terminal terminal = sim.Connect())
        {
            Equal("3 1 1", terminal.Status.Users + " " + terminal.Status.Managers + " " + terminal.Status.Backups12);
            terminal.Settings[3] = 240;
            terminal.Settings.BellSetting = 0xFFFF;
            Equal(240, terminal.Settings[3]);
            Equal(0xFFFF, terminal.Settings.BellSetting);
            Throws<ArgumentOutOfRangeException>(() => terminal.Settings.BellSetting = 0x10000); // would reach setting 41
            QzrArgumentException refused = Throws<QzrArgumentException>(() => terminal.Settings[3] = 241);
            Equal("-5 QZR_E_ARGUMENT", refused.Code + " " + refused.CodeName);
            Equal(new DateTime(2024, 5, 6, 7, 8, 9), terminal.Clock);
            terminal.Clock = new DateTime(2030, 12, 31, 23, 59, 58);
            Equal(new DateTime(2030, 12, 31, 23, 59, 58), terminal.Clock);
            Equal("QZR-T100", terminal.ProductData(1));

            Same(new[] { "1 1 True 0,10", "2 0 True 0,1,12", "7 0 False 11" },
                 terminal.Users().Select(u => u.EnrollNumber + " " + u.Privilege + " " + u.Enabled + " " + string.Join(",", u.Backups)));
            byte[] template = terminal.ReadBackup(1, 0);
            Equal(816, template.Length);
            Bytes(Enumerable.Repeat((byte)0x11, 16).ToArray(), template.Skip(8).Take(16).ToArray(), "template");
            Equal(17520, terminal.ReadBackup(2, 12).Length);
            Equal(77, terminal.ReadBackupValue(7, 11));
            terminal.WriteBackup(5, 3, template);
            terminal.WriteBackupValue(5, 10, -123456);
            Bytes(template.Skip(8).ToArray(), terminal.ReadBackup(5, 3).Skip(8).ToArray(), "written template");
            Equal(-123456, terminal.ReadBackupValue(5, 10));
            Throws<ArgumentException>(() => terminal.WriteBackup(5, 1, new byte[3]));

            UserInfo ada = terminal.GetUserInfo(1);
            Equal("0 True 1981-01-11 Ada|Front desk|", ada.Option + " " + ada.Flag + " " + ada.Date?.ToString("yyyy-MM-dd") + " " +
                  ada.Text1 + "|" + ada.Text2 + "|" + ada.Text3);
            terminal.SetUserInfo(2, new UserInfo { Option = 1, Date = new DateTime(2001, 2, 3), Text1 = "Zoë Æbelø", Text2 = "Nachtschicht ÄÖÜ", Text3 = "夜班" });
            UserInfo back = terminal.GetUserInfo(2);
            Equal("1 False 2001-02-03 Zoë Æbelø|Nachtschicht ÄÖÜ|夜班", back.Option + " " + back.Flag + " " +
                  back.Date?.ToString("yyyy-MM-dd") + " " + back.Text1 + "|" + back.Text2 + "|" + back.Text3);
            Throws<ArgumentException>(() => terminal.SetUserInfo(2, new UserInfo { Text1 = new string('x', 16) }));
            terminal.DeleteUserInfo(2);
            Throws<QzrRefusedException>(() => terminal.GetUserInfo(2));

            Bytes(new byte[] { 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46 }, terminal.GetPhoto(1), "photo");
            byte[] photo = Enumerable.Range(0, 15008).Select(i => (byte)i).ToArray();
            terminal.SetPhoto(2, photo);
            Bytes(photo, terminal.GetPhoto(2), "written photo");
            terminal.SetPhoto(2, new byte[0]);
            Equal(0, terminal.GetPhoto(2).Length);
        }
    }

    static void Failure<E>(string fault, Action<Terminal> call, int code) where E : QzrException
    {
        using (var sim = new Simulator())
        using (Terminal terminal = sim.Connect(1000))
        {
            sim.Fault(fault);
            E error = Throws<E>(() => call(terminal));
            Equal(code, error.Code, fault);
            Equal(QzrAttend.Results[code].Key, error.CodeName, fault);
            if (!error.Message.Contains(error.CodeName)) throw new Exception("the message lacks the code's name: " + error.Message);
        }
    }

    static void Failures()
    {
        Failure<QzrTimeoutException>("{\"kind\": \"delay\", \"command\": 180, \"ms\": 5000}", t => t.Status.Users.ToString(), -3);
        Failure<QzrProtocolException>("{\"kind\": \"unknown\", \"command\": 176}", t => t.Settings[1].ToString(), -22);
        Failure<QzrRefusedException>("{\"kind\": \"refuse\", \"command\": 179, \"error\": 3}", t => t.Clock = new DateTime(2024, 1, 1), -6);
        Failure<QzrProtocolException>("{\"kind\": \"corrupt\", \"command\": 178, \"times\": 8}", t => t.Clock.ToString(), -21);
        Failure<QzrNoConnectionException>("{\"kind\": \"dropAfter\", \"command\": 156, \"bytes\": 4}", t => t.GetPhoto(1), -20);
    }

    static void Connects()
    {
        // A bound port that does not listen refuses the connection.
        using (var closed = new Socket(AddressFamily.InterNetwork, SocketType.Stream, ProtocolType.Tcp))
        {
            closed.Bind(new System.Net.IPEndPoint(System.Net.IPAddress.Loopback, 0));
            int port = ((System.Net.IPEndPoint)closed.LocalEndPoint).Port;
            QzrNoConnectionException e = Throws<QzrNoConnectionException>(() => Terminal.ConnectNet("127.0.0.1", port, timeoutMs: 2000));
            Equal("-2 QZR_E_NO_CONNECTION", e.Code + " " + e.CodeName);
        }
        Throws<ArgumentOutOfRangeException>(() => Terminal.ConnectNet("127.0.0.1", 0));
        using (var sim = new Simulator())
        {
            sim.Control("set 0 /password 4321");
            Equal(-6, Throws<QzrRefusedException>(() => Terminal.ConnectNet(sim.Host, sim.Port, 1234, 2000)).Code);
            Terminal terminal = Terminal.ConnectNet(sim.Host, sim.Port, 4321, 2000);
            Equal(3, terminal.Status.Users);
            terminal.Dispose();
            Equal(0, Throws<QzrNoConnectionException>(() => terminal.Status.Users.ToString()).Code);
        }
    }

    static void Serial()
    {
        using (var sim = new Simulator("--serial"))
        {
            using (Terminal terminal = Terminal.ConnectSerial(sim.SerialLine, machineNumber: 1, timeoutMs: 2000))
                Equal(3, terminal.Status.Users);
            Throws<QzrNoConnectionException>(() => Terminal.ConnectSerial(sim.SerialLine, machineNumber: 9, timeoutMs: 300));
        }
    }

    static byte[] Template(int enroll, byte fill)
    {
        var block = Enumerable.Repeat(fill, 816).ToArray();
        BitConverter.GetBytes(enroll).CopyTo(block, 0);
        new byte[] { 1, 0, 0, 0 }.CopyTo(block, 4); // kind mark 1, index word
        return block;
    }

    static void UsbFiles()
    {
        string folder = Path.Combine(Path.GetTempPath(), "qzrattend-cs-usb-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(folder);
        try
        {
            var large = Enumerable.Repeat((byte)0x5a, 17520).ToArray();
            BitConverter.GetBytes(4).CopyTo(large, 0);
            new byte[] { 0x01, 0x20 }.CopyTo(large, 4);
            var file = new UsbEnrollmentFile();
            file.Add(new UsbEnrollmentEntry { EnrollNumber = 3, BackupNumber = 0, Data = Template(3, 0xa5), UserText = "Ana" });
            file.Add(new UsbEnrollmentEntry { EnrollNumber = 3, BackupNumber = 10, Value = 123456 });
            file.Add(new UsbEnrollmentEntry { EnrollNumber = 4, BackupNumber = 12, Data = large, UserText = "Bo" });
            Throws<ArgumentException>(() => file.Add(new UsbEnrollmentEntry { EnrollNumber = 5, BackupNumber = 0, Data = new byte[5] }));
            Throws<ArgumentException>(() => file.Add(new UsbEnrollmentEntry { EnrollNumber = 5, BackupNumber = 10, UserText = "seven!!" }));
            file.Write(Path.Combine(folder, "users.dat"));
            UsbEnrollmentFile read = UsbEnrollmentFile.Read(Path.Combine(folder, "users.dat"));
            Same(new[] { "3 0 0 Ana", "3 10 123456 Ana", "4 12 0 Bo" },
                 read.Select(e => e.EnrollNumber + " " + e.BackupNumber + " " + e.Value + " " + e.UserText));
            Bytes(Template(3, 0xa5).Skip(8).ToArray(), read.Entries[0].Data.Skip(8).ToArray(), "template");
            Bytes(large, read.Entries[2].Data, "backup 12");
            Equal(-5, Throws<QzrArgumentException>(() => UsbEnrollmentFile.Read(Path.Combine(folder, "missing.dat"))).Code);

            string log = Path.Combine(folder, "attend.txt");
            File.WriteAllText(log, "No   flag  EnNo  Verify  Attend  DateTime\r\n" +
                                   "1    000012  1  0  2024/05/06  08:30:05\r\n2    000013  3  1  2024/05/06  17:45:00\r\n");
            Same(new[] { "12 2024-05-06 08:30:05 verify 1 attend 0", "13 2024-05-06 17:45:00 verify 3 attend 1" },
                 UsbLogFile.ReadAttendanceLog(log).Select(Text));
        }
        finally
        {
            Directory.Delete(folder, true);
        }
    }

    static string Run(string program, string arguments, IDictionary<string, string> env = null)
    {
        var start = new ProcessStartInfo(program, arguments) { UseShellExecute = false, RedirectStandardOutput = true, RedirectStandardError = true };
        if (env != null) foreach (var pair in env) start.EnvironmentVariables[pair.Key] = pair.Value;
        using (Process p = Process.Start(start))
        {
            string output = p.StandardOutput.ReadToEnd();
            string errors = p.StandardError.ReadToEnd();
            p.WaitForExit();
            if (p.ExitCode != 0) throw new Exception(program + " " + arguments + " exited with " + p.ExitCode + ": " + errors + output);
            return output;
        }
    }

    static void ReadmeExample()
    {
        string root = Environment.GetEnvironmentVariable("QZR_SOURCE_DIR") ?? ".";
        string readme = File.ReadAllText(Path.Combine(root, "README.md"));
        string section = readme.Substring(readme.IndexOf("## Bindings", StringComparison.Ordinal));
        Match example = Regex.Match(section, "```csharp\n(.*?)```", RegexOptions.Singleline);
        if (!example.Success) throw new Exception("no csharp example in the README's Bindings section");
        using (var sim = new Simulator())
        {
            string source = Path.Combine(sim.Folder, "Example.cs"), program = Path.Combine(sim.Folder, "example.exe");
            File.WriteAllText(source, example.Groups[1].Value);
            string dotnet = Path.Combine(root, "bindings", "dotnet");
            Run("mcs", "-out:\"" + program + "\" \"" + source + "\" \"" + Path.Combine(dotnet, "QzrAttend.g.cs") + "\" \"" +
                       Path.Combine(dotnet, "Terminal.cs") + "\"");
            string output = Run("mono", "\"" + program + "\"",
                                new Dictionary<string, string> { { "QZR_HOST", sim.Host }, { "QZR_PORT", sim.Port.ToString() } });
            Same(new[] { "2 2024-05-06 08:41:07 verify 1 attend 0", "1 2024-05-06 17:02:30 verify 3 attend 1" },
                 output.Trim().Split('\n'));
        }
    }

    static int Main()
    {
        var tests = new List<KeyValuePair<string, Action>>
        {
            new KeyValuePair<string, Action>("logs", Logs),
            new KeyValuePair<string, Action>("data", Data),
            new KeyValuePair<string, Action>("failures", Failures),
            new KeyValuePair<string, Action>("connects", Connects),
            new KeyValuePair<string, Action>("serial", Serial),
            new KeyValuePair<string, Action>("usb files", UsbFiles),
            new KeyValuePair<string, Action>("readme example", ReadmeExample),
        };
        int failed = 0;
        foreach (var test in tests)
        {
            try
            {
                test.Value();
                Console.WriteLine("ok " + test.Key);
            }
            catch (Exception e)
            {
                failed++;
                Console.WriteLine("FAILED " + test.Key + ": " + e);
            }
        }
        Console.WriteLine(failed == 0 ? "all passed" : failed + " failed");
        return failed;
    }
}
