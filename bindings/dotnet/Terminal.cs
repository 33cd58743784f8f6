// The idiomatic layer over the raw declarations of QzrAttend.g.cs: a Terminal
// per connection, records with DateTime values, exceptions for failures.
// Every buffer the library fills is the binding's own (managed arrays, or
// unmanaged memory freed before the call returns) and is copied into byte[]
// or string; no pointer reaches the caller. Calls on one terminal are
// serialised by a lock (the library forbids overlapping calls on a slot), and
// so are the USB-file calls, which share the library's offline device.
using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Qzr
{
    /// <summary>A failed call: Code is the library's result code, CodeName its name.</summary>
    public class QzrException : Exception
    {
        public int Code { get; }
        public string CodeName { get; }
        public string Context { get; }

        public QzrException(int code, string context) : base(Describe(code, context))
        {
            Code = code;
            CodeName = NameOf(code);
            Context = context;
        }

        static string NameOf(int code)
        {
            KeyValuePair<string, string> entry;
            return QzrAttend.Results.TryGetValue(code, out entry) ? entry.Key : "QZR_UNKNOWN";
        }

        static string Describe(int code, string context)
        {
            KeyValuePair<string, string> entry;
            string meaning = QzrAttend.Results.TryGetValue(code, out entry) ? entry.Value : "a result code this binding does not know";
            return context + ": " + NameOf(code) + " (" + code + "): " + meaning;
        }

        /// <summary>The exception of the class that fits the code.</summary>
        public static QzrException For(int code, string context)
        {
            switch (code)
            {
                case QzrAttend.QZR_NOT_CONNECTED:
                case QzrAttend.QZR_E_NO_CONNECTION:
                case QzrAttend.QZR_E_LINK_LOST:
                    return new QzrNoConnectionException(code, context);
                case QzrAttend.QZR_E_TIMEOUT:
                    return new QzrTimeoutException(code, context);
                case QzrAttend.QZR_E_WRITE_REFUSED:
                case QzrAttend.QZR_E_DEVICE:
                case QzrAttend.QZR_E_DEVICE_1:
                case QzrAttend.QZR_E_DEVICE_2:
                case QzrAttend.QZR_E_DEVICE_6:
                case QzrAttend.QZR_E_DEVICE_9:
                    return new QzrRefusedException(code, context);
                case QzrAttend.QZR_E_CHECKSUM:
                case QzrAttend.QZR_E_UNKNOWN_CMD:
                case QzrAttend.QZR_E_PROTOCOL:
                    return new QzrProtocolException(code, context);
                case QzrAttend.QZR_E_BAD_DATA:
                    return new QzrBadDataException(code, context);
                case QzrAttend.QZR_E_ARGUMENT:
                    return new QzrArgumentException(code, context);
                default:
                    return new QzrException(code, context);
            }
        }

        internal static void Check(int code, string context)
        {
            if (code != QzrAttend.QZR_OK) throw For(code, context);
        }
    }

    /// <summary>The slot is not connected, the connect failed, or the link was lost.</summary>
    public class QzrNoConnectionException : QzrException { public QzrNoConnectionException(int c, string m) : base(c, m) { } }
    /// <summary>The terminal did not answer within the timeout.</summary>
    public class QzrTimeoutException : QzrException { public QzrTimeoutException(int c, string m) : base(c, m) { } }
    /// <summary>The terminal refused the request.</summary>
    public class QzrRefusedException : QzrException { public QzrRefusedException(int c, string m) : base(c, m) { } }
    /// <summary>The answers broke the protocol, kept failing their checks, or the command is unknown.</summary>
    public class QzrProtocolException : QzrException { public QzrProtocolException(int c, string m) : base(c, m) { } }
    /// <summary>Data from the terminal or a file failed a length, marker or checksum check.</summary>
    public class QzrBadDataException : QzrException { public QzrBadDataException(int c, string m) : base(c, m) { } }
    /// <summary>The library refused an argument, or a USB-disk file could not be opened.</summary>
    public class QzrArgumentException : QzrException { public QzrArgumentException(int c, string m) : base(c, m) { } }

    public sealed class AttendanceRecord
    {
        public int EnrollNumber { get; }
        public int VerifyCode { get; }
        public int AttendCode { get; }
        /// <summary>The terminal's wall-clock time (DateTimeKind.Unspecified).</summary>
        public DateTime Time { get; }

        public AttendanceRecord(int enrollNumber, int verifyCode, int attendCode, DateTime time)
        {
            EnrollNumber = enrollNumber; VerifyCode = verifyCode; AttendCode = attendCode; Time = time;
        }

        public override string ToString() => $"{EnrollNumber} {Time:yyyy-MM-dd HH:mm:ss} verify {VerifyCode} attend {AttendCode}";
    }

    public sealed class ManagementRecord
    {
        public int ManagerNumber { get; }
        public int EnrollNumber { get; }
        public int OperationCode { get; }
        public int VerifyCode { get; }
        public DateTime Time { get; }

        public ManagementRecord(int managerNumber, int enrollNumber, int operationCode, int verifyCode, DateTime time)
        {
            ManagerNumber = managerNumber; EnrollNumber = enrollNumber; OperationCode = operationCode;
            VerifyCode = verifyCode; Time = time;
        }
    }

    public sealed class User
    {
        public int EnrollNumber { get; }
        public int Privilege { get; }
        public bool Enabled { get; }
        /// <summary>The backup numbers the user holds, ascending.</summary>
        public IReadOnlyList<int> Backups { get; }

        public User(int enrollNumber, int privilege, bool enabled, IReadOnlyList<int> backups)
        {
            EnrollNumber = enrollNumber; Privilege = privilege; Enabled = enabled; Backups = backups;
        }
    }

    /// <summary>A user's information record; texts hold at most 15, 17 and 15 characters.</summary>
    public sealed class UserInfo
    {
        public int Option { get; set; }
        public bool Flag { get; set; }
        /// <summary>A date after 1900, or null for none.</summary>
        public DateTime? Date { get; set; }
        public string Text1 { get; set; } = "";
        public string Text2 { get; set; } = "";
        public string Text3 { get; set; } = "";
    }

    static class Convert
    {
        internal const int TemplateSize = 816;
        internal const int LargeBackupSize = 17520;
        internal const int PhotoSize = 15008;

        /// <summary>An OLE Automation date to the second; null when it is none.</summary>
        internal static DateTime? FromOle(double value)
        {
            if (!(value > -657435.0 && value < 2958466.0)) return null;
            DateTime when = DateTime.FromOADate(value);
            const long second = TimeSpan.TicksPerSecond;
            return new DateTime((when.Ticks + second / 2) / second * second);
        }

        internal static DateTime LogTime(double value, string context)
        {
            DateTime? when = FromOle(value);
            if (when == null) throw QzrException.For(QzrAttend.QZR_E_BAD_DATA, context + " (a record time of " + value + ")");
            return when.Value;
        }

        internal static double ToOle(DateTime when)
        {
            return new DateTime(when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second).ToOADate();
        }

        internal static int BackupSize(int backup)
        {
            if (backup >= 0 && backup <= 9) return TemplateSize;
            if (backup == 12) return LargeBackupSize;
            if (backup == 10 || backup == 11)
                throw new ArgumentException("backups 10 and 11 are values: use ReadBackupValue / WriteBackupValue");
            throw new ArgumentOutOfRangeException(nameof(backup), "a backup number is 0 to 12");
        }

        internal static void CheckValueBackup(int backup)
        {
            if (backup != 10 && backup != 11) throw new ArgumentException("only backups 10 and 11 are values");
        }

        internal static byte[] Take(byte[] buffer, int length)
        {
            var copy = new byte[length];
            Array.Copy(buffer, copy, length);
            return copy;
        }
    }

    /// <summary>Unmanaged text buffers of the binding's own for char** outputs,
    /// freed on Dispose.</summary>
    sealed class TextBuffers : IDisposable
    {
        readonly IntPtr[] buffers;
        readonly int size;

        internal TextBuffers(int count, int size)
        {
            this.size = size;
            buffers = new IntPtr[count];
            for (int i = 0; i < count; i++)
            {
                buffers[i] = Marshal.AllocHGlobal(size);
                Clear(i);
            }
        }

        internal void Clear(int i) => Marshal.Copy(new byte[size], 0, buffers[i], size);

        /// <summary>The pointer a char** parameter is given the address of.</summary>
        internal IntPtr this[int i] => buffers[i];

        /// <summary>Text of buffer i: ANSI on Windows, UTF-8 elsewhere, as the library writes it.</summary>
        internal string Text(int i) => Marshal.PtrToStringAnsi(buffers[i]) ?? "";

        public void Dispose()
        {
            foreach (IntPtr b in buffers) Marshal.FreeHGlobal(b);
        }
    }

    /// <summary>The terminal's status counters; each property asks the terminal.</summary>
    public sealed class StatusCounters
    {
        readonly Terminal terminal;
        internal StatusCounters(Terminal terminal) { this.terminal = terminal; }

        /// <summary>Counter index, 0 to 23.</summary>
        public int this[int index] => terminal.GetInt((int slot, out int v) => QzrAttend.TQ_GetDeviceStatus(slot, index, out v),
                                                        "reading status counter " + index);
        public int Managers => this[0];
        public int Users => this[1];
        public int Templates => this[2];
        public int Backups10 => this[3];
        public int Backups11 => this[4];
        public int Backups12 => this[5];
        public int UserInfos => this[6];
        public int Photos => this[7];
        public int NewAttendanceRecords => this[8];
        public int NewManagementRecords => this[9];
        public int AttendanceRecords => this[10];
        public int ManagementRecords => this[11];
        public int LogPhotos => this[12];
        public int RecordedFiles => this[13];
    }

    /// <summary>The numbered settings, kinds 1 to 9 and 40 (the bell setting).</summary>
    public sealed class DeviceSettings
    {
        public static readonly IReadOnlyList<int> Kinds = new[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 40 };
        readonly Terminal terminal;
        internal DeviceSettings(Terminal terminal) { this.terminal = terminal; }

        public int this[int kind]
        {
            get => terminal.GetInt((int slot, out int v) => QzrAttend.TQ_GetDeviceInfo(slot, kind, out v), "reading setting " + kind);
            set
            {
                // The value travels in the low 16 bits of code * 65536 + value: a
                // larger one would spill into the code and change another setting.
                if (value < 0 || value > 0xFFFF) throw new ArgumentOutOfRangeException(nameof(value), "a setting takes 0 to 65535");
                terminal.Call(slot => QzrAttend.TQ_SetDeviceInfo(slot, kind, (uint)value), "changing setting " + kind);
            }
        }

        public int BellSetting { get => this[40]; set => this[40] = value; }
    }

    /// <summary>One connection to one terminal; Dispose disconnects.</summary>
    public sealed class Terminal : IDisposable
    {
        public const int DefaultPort = 5005;
        const int ProductTextSize = 256;
        // A user-info text holds at most 17 characters, up to 3 bytes each in UTF-8.
        const int UserInfoTextSize = 128;
        static readonly int[] UserInfoTextLimits = { 15, 17, 15 };

        readonly object sync = new object();
        readonly string description;
        int slot;
        int downloads; // counts downloads, so that a walk can tell it was replaced

        public StatusCounters Status { get; }
        public DeviceSettings Settings { get; }

        Terminal(int slot, string description)
        {
            this.slot = slot;
            this.description = description;
            Status = new StatusCounters(this);
            Settings = new DeviceSettings(this);
        }

        static Terminal Connect(string description, Func<int> connect)
        {
            int slot = connect();
            if (slot < 1) throw QzrException.For(slot, "connecting to " + description);
            return new Terminal(slot, description);
        }

        /// <summary>Connects over TCP; timeoutMs bounds the connect and each answer (0: the library's defaults).</summary>
        public static Terminal ConnectNet(string host, int port = DefaultPort, int password = 0, int timeoutMs = 0)
        {
            if (host == null) throw new ArgumentNullException(nameof(host));
            if (port < 1 || port > 65535) throw new ArgumentOutOfRangeException(nameof(port));
            if (timeoutMs < 0) throw new ArgumentOutOfRangeException(nameof(timeoutMs));
            return Connect(host + ":" + port, () => QzrAttend.TQ_ConnectNet(host, port, timeoutMs, password, 0));
        }

        /// <summary>Connects over a serial line named by its device ("/dev/ttyUSB0", "COM12").</summary>
        public static Terminal ConnectSerial(string device, int machineNumber = 0, int baud = 0, int timeoutMs = 0)
        {
            if (device == null) throw new ArgumentNullException(nameof(device));
            return Connect("serial " + device, () => QzrAttend.TQ_ConnectComm(machineNumber, 0, baud, device, timeoutMs, 0));
        }

        /// <summary>Connects over serial port number port (COMn, or /dev/ttyS(n-1)).</summary>
        public static Terminal ConnectSerial(int port, int machineNumber = 0, int baud = 0, int timeoutMs = 0)
        {
            return Connect("serial port " + port, () => QzrAttend.TQ_ConnectComm(machineNumber, port, baud, "", timeoutMs, 0));
        }

        /// <summary>Connects to the USB terminal with that machine number (0: the first).</summary>
        public static Terminal ConnectUsb(int machineNumber = 0)
        {
            return Connect("USB terminal " + machineNumber, () => QzrAttend.TQ_ConnectUSB(machineNumber, 0));
        }

        public void Dispose()
        {
            lock (sync)
            {
                if (slot > 0) QzrAttend.TQ_DisConnect(slot);
                slot = 0;
            }
        }

        public override string ToString() => "Terminal(" + description + ", " + (slot > 0 ? "slot " + slot : "closed") + ")";

        int LiveSlot(string context)
        {
            if (slot < 1) throw new QzrNoConnectionException(QzrAttend.QZR_NOT_CONNECTED, context + " (the terminal was closed)");
            return slot;
        }

        internal void Call(Func<int, int> call, string context)
        {
            lock (sync) QzrException.Check(call(LiveSlot(context)), context);
        }

        internal delegate int IntOut(int slot, out int value);

        internal int GetInt(IntOut call, string context)
        {
            int value = 0;
            Call(s => call(s, out value), context);
            return value;
        }

        public void EnableDevice(bool enabled = true) =>
            Call(s => QzrAttend.TQ_EnableDevice(s, enabled ? 1 : 0), enabled ? "enabling the terminal" : "disabling the terminal");

        public void PowerOff() => Call(QzrAttend.TQ_PowerOffDevice, "powering the terminal off");

        /// <summary>The terminal's clock, its wall-clock time.</summary>
        public DateTime Clock
        {
            get
            {
                double value = 0;
                Call(s => QzrAttend.TQ_GetDeviceTime(s, out value), "reading the clock");
                DateTime? when = value == 0 ? null : Convert.FromOle(value);
                if (when == null) throw QzrException.For(QzrAttend.QZR_E_BAD_DATA, "reading the clock (it holds no date)");
                return when.Value;
            }
            set => Call(s => QzrAttend.TQ_SetDeviceTime(s, Convert.ToOle(value)), "setting the clock");
        }

        /// <summary>Product data item 1 to 8 as text.</summary>
        public string ProductData(int item)
        {
            var text = new StringBuilder(ProductTextSize);
            Call(s => QzrAttend.TQ_GetProductData(s, item, text), "reading product data " + item);
            return text.ToString();
        }

        // ---- logs

        delegate int Walk<T>(int slot, out T record);

        IEnumerable<T> Download<T>(Func<int, int> load, Walk<T> walk, string what)
        {
            string context = "downloading the " + what;
            int mine;
            lock (sync)
            {
                int result = load(LiveSlot(context));
                mine = ++downloads;
                if (result == QzrAttend.QZR_E_EMPTY) return new T[0];
                QzrException.Check(result, context);
            }
            return Walking(walk, mine, "reading the " + what);
        }

        IEnumerable<T> Walking<T>(Walk<T> walk, int mine, string context)
        {
            for (;;)
            {
                T record;
                lock (sync)
                {
                    if (downloads != mine) throw new InvalidOperationException("another download on this terminal replaced the log being walked");
                    int result = walk(LiveSlot(context), out record);
                    if (result == QzrAttend.QZR_E_NO_MORE) yield break;
                    QzrException.Check(result, context);
                }
                yield return record;
            }
        }

        internal static int NextAttendance(int slot, string context, out AttendanceRecord record)
        {
            int result = QzrAttend.TQ_GetGeneralLogData(slot, out int enroll, out int verify, out int attend, out double time);
            record = result == QzrAttend.QZR_OK ? new AttendanceRecord(enroll, verify, attend, Convert.LogTime(time, context)) : null;
            return result;
        }

        internal static int NextManagement(int slot, string context, out ManagementRecord record)
        {
            int result = QzrAttend.TQ_GetSuperLogData(slot, out int manager, out int enroll, out int operation, out int verify,
                                                   out double time);
            record = result == QzrAttend.QZR_OK
                ? new ManagementRecord(manager, enroll, operation, verify, Convert.LogTime(time, context)) : null;
            return result;
        }

        /// <summary>Downloads the attendance log at the call and walks it as the result is enumerated;
        /// with newOnly the terminal hands out only the records not read before and marks them read.</summary>
        public IEnumerable<AttendanceRecord> AttendanceLogs(bool newOnly = true) =>
            Download(s => QzrAttend.TQ_LoadGeneralLogData(s, newOnly ? 1 : 0),
                     (int s, out AttendanceRecord r) => NextAttendance(s, "reading the attendance log", out r), "attendance log");

        public IEnumerable<ManagementRecord> ManagementLogs(bool newOnly = true) =>
            Download(s => QzrAttend.TQ_LoadSuperLogData(s, newOnly ? 1 : 0),
                     (int s, out ManagementRecord r) => NextManagement(s, "reading the management log", out r), "management log");

        public void ClearAttendanceLog() => Call(QzrAttend.TQ_EmptyGeneralLogData, "erasing the attendance log");
        public void ClearManagementLog() => Call(QzrAttend.TQ_EmptySuperLogData, "erasing the management log");

        // ---- users and backups

        /// <summary>The user list, one entry per user in number order.</summary>
        public IList<User> Users()
        {
            const string context = "downloading the user list";
            var users = new List<User>();
            var backups = new List<int>();
            lock (sync)
            {
                int s = LiveSlot(context);
                int result = QzrAttend.TQ_ReadAllUserID(s);
                downloads++;
                if (result == QzrAttend.QZR_E_EMPTY) return users;
                QzrException.Check(result, context);
                int current = 0, privilege = 0, enabled = 0;
                for (;;)
                {
                    result = QzrAttend.TQ_GetAllUserID(s, out int enroll, out int backup, out int p, out int e);
                    if (result == QzrAttend.QZR_E_NO_MORE) break;
                    QzrException.Check(result, "reading the user list");
                    if (backups.Count > 0 && enroll != current)
                    {
                        users.Add(new User(current, privilege, enabled != 0, backups.ToArray()));
                        backups.Clear();
                    }
                    current = enroll; privilege = p; enabled = e;
                    backups.Add(backup);
                }
                if (backups.Count > 0) users.Add(new User(current, privilege, enabled != 0, backups.ToArray()));
            }
            return users;
        }

        /// <summary>Backup 0 to 9 (816 bytes) or 12 (17520 bytes) of a user.</summary>
        public byte[] ReadBackup(int enrollNumber, int backupNumber)
        {
            int size = Convert.BackupSize(backupNumber);
            var data = new byte[Convert.LargeBackupSize];
            Call(s => QzrAttend.TQ_GetEnrollData(s, enrollNumber, backupNumber, data, out int _),
                 "reading backup " + backupNumber + " of user " + enrollNumber);
            return Convert.Take(data, size);
        }

        /// <summary>Backup 10 or 11 of a user, a 32-bit value.</summary>
        public int ReadBackupValue(int enrollNumber, int backupNumber)
        {
            Convert.CheckValueBackup(backupNumber);
            var data = new byte[Convert.LargeBackupSize];
            int value = 0;
            Call(s => QzrAttend.TQ_GetEnrollData(s, enrollNumber, backupNumber, data, out value),
                 "reading backup " + backupNumber + " of user " + enrollNumber);
            return value;
        }

        public void WriteBackup(int enrollNumber, int backupNumber, byte[] data)
        {
            int size = Convert.BackupSize(backupNumber);
            if (data == null || data.Length != size) throw new ArgumentException("backup " + backupNumber + " takes " + size + " bytes");
            Call(s => QzrAttend.TQ_PutEnrollData(s, enrollNumber, backupNumber, data, 0),
                 "writing backup " + backupNumber + " of user " + enrollNumber);
        }

        public void WriteBackupValue(int enrollNumber, int backupNumber, int value)
        {
            Convert.CheckValueBackup(backupNumber);
            Call(s => QzrAttend.TQ_PutEnrollData(s, enrollNumber, backupNumber, new byte[1], value),
                 "writing backup " + backupNumber + " of user " + enrollNumber);
        }

        public void DeleteBackup(int enrollNumber, int backupNumber) =>
            Call(s => QzrAttend.TQ_DeleteEnrollData(s, enrollNumber, backupNumber),
                 "deleting backup " + backupNumber + " of user " + enrollNumber);

        public void SaveEnrollment() => Call(QzrAttend.TQ_SaveEnrollData, "saving the enrollment data");

        public void EnableUser(int enrollNumber, bool enabled = true) =>
            Call(s => QzrAttend.TQ_EnableUser(s, enrollNumber, enabled ? 1 : 0), "enabling user " + enrollNumber);

        public void SetPrivilege(int enrollNumber, int privilege) =>
            Call(s => QzrAttend.TQ_ModifyPrivilege(s, enrollNumber, privilege), "setting the privilege of user " + enrollNumber);

        // ---- user information and photos

        public UserInfo GetUserInfo(int enrollNumber)
        {
            string context = "reading the information of user " + enrollNumber;
            using (var texts = new TextBuffers(4, UserInfoTextSize))
            {
                int option = 0, flag = 0;
                double date = 0;
                // The fourth buffer stands in for the reserved pointer: never
                // written, but the export refuses a null one.
                IntPtr t1 = texts[0], t2 = texts[1], t3 = texts[2];
                Call(s => QzrAttend.TQ_GetOneUserInfo(s, enrollNumber, out option, out flag, out date, ref t1, ref t2, ref t3, texts[3]),
                     context);
                DateTime? when = date == 0 ? null : Convert.FromOle(date);
                return new UserInfo
                {
                    Option = option, Flag = flag != 0, Date = when?.Date,
                    Text1 = texts.Text(0), Text2 = texts.Text(1), Text3 = texts.Text(2),
                };
            }
        }

        /// <summary>Writes a user's information record; a date must lie after 1900, and
        /// texts longer than the record holds are refused rather than cut.</summary>
        public void SetUserInfo(int enrollNumber, UserInfo info)
        {
            if (info == null) throw new ArgumentNullException(nameof(info));
            if (info.Date.HasValue && info.Date.Value.Year <= 1900) throw new ArgumentException("a user-info date must lie after 1900");
            string[] texts = { info.Text1 ?? "", info.Text2 ?? "", info.Text3 ?? "" };
            for (int i = 0; i < 3; i++)
                if (texts[i].Length > UserInfoTextLimits[i])
                    throw new ArgumentException("Text" + (i + 1) + " holds at most " + UserInfoTextLimits[i] + " characters");
            double date = info.Date.HasValue ? Convert.ToOle(info.Date.Value.Date) : 0;
            Call(s => QzrAttend.TQ_SetOneUserInfo(s, enrollNumber, info.Option, info.Flag ? 1 : 0, date, texts[0], texts[1], texts[2]),
                 "writing the information of user " + enrollNumber);
        }

        public void DeleteUserInfo(int enrollNumber) =>
            Call(s => QzrAttend.TQ_DeleteOneUserInfo(s, enrollNumber), "deleting the information of user " + enrollNumber);

        public byte[] GetPhoto(int enrollNumber)
        {
            var data = new byte[Convert.PhotoSize];
            int length = 0;
            string context = "reading the photo of user " + enrollNumber;
            Call(s => QzrAttend.TQ_GetPhotoData(s, enrollNumber, data, out length), context);
            if (length < 0 || length > Convert.PhotoSize) throw QzrException.For(QzrAttend.QZR_E_BAD_DATA, context + " (length " + length + ")");
            return Convert.Take(data, length);
        }

        /// <summary>Writes a user's photo, up to 15008 bytes.</summary>
        public void SetPhoto(int enrollNumber, byte[] photo)
        {
            if (photo == null || photo.Length > Convert.PhotoSize) throw new ArgumentException("a photo holds at most 15008 bytes");
            byte[] data = photo.Length > 0 ? photo : new byte[1];
            Call(s => QzrAttend.TQ_SetPhotoData(s, enrollNumber, data, photo.Length), "writing the photo of user " + enrollNumber);
        }

        public void DeletePhoto(int enrollNumber) =>
            Call(s => QzrAttend.TQ_DeletePhoto(s, enrollNumber), "deleting the photo of user " + enrollNumber);
    }

    /// <summary>The log files that terminals write to a USB disk; no terminal needed.</summary>
    public static class UsbLogFile
    {
        internal static readonly object Offline = new object(); // the library's one offline device
        internal const int OfflineSlot = 0; // never a connected slot

        internal delegate int Next<T>(int slot, string context, out T record);

        static IList<T> Read<T>(string path, Func<int, string, int> load, Next<T> next)
        {
            string context = "reading " + path;
            var records = new List<T>();
            lock (Offline)
            {
                QzrException.Check(load(OfflineSlot, path), context);
                for (;;)
                {
                    int result = next(OfflineSlot, context, out T record);
                    if (result == QzrAttend.QZR_E_NO_MORE) return records;
                    QzrException.Check(result, context);
                    records.Add(record);
                }
            }
        }

        public static IList<AttendanceRecord> ReadAttendanceLog(string path) =>
            Read<AttendanceRecord>(path, QzrAttend.TQ_USBLoadGeneralLogDataFromFile, Terminal.NextAttendance);

        public static IList<ManagementRecord> ReadManagementLog(string path) =>
            Read<ManagementRecord>(path, QzrAttend.TQ_USBLoadSuperLogDataFromFile, Terminal.NextManagement);
    }

    /// <summary>One backup of one user: Data for backups 0 to 9 (816 bytes) and 12
    /// (17520 bytes), Value for 10 and 11.</summary>
    public sealed class UsbEnrollmentEntry
    {
        public int EnrollNumber { get; set; }
        public int BackupNumber { get; set; }
        public byte[] Data { get; set; } = new byte[0];
        public int Value { get; set; }
        public string UserText { get; set; } = "";
    }

    /// <summary>The users of a USB enrollment file (QZRUser.dat).</summary>
    public sealed class UsbEnrollmentFile : IEnumerable<UsbEnrollmentEntry>
    {
        const int UserTextSize = 64; // at most 8 characters come out
        const int UserTextLimit = 6; // bytes a new user's text may have
        readonly List<UsbEnrollmentEntry> entries = new List<UsbEnrollmentEntry>();

        public IReadOnlyList<UsbEnrollmentEntry> Entries => entries;
        public IEnumerator<UsbEnrollmentEntry> GetEnumerator() => entries.GetEnumerator();
        IEnumerator IEnumerable.GetEnumerator() => GetEnumerator();

        public static UsbEnrollmentFile Read(string path)
        {
            string context = "reading " + path;
            var file = new UsbEnrollmentFile();
            var data = new byte[Convert.LargeBackupSize];
            lock (UsbLogFile.Offline)
            using (var text = new TextBuffers(1, UserTextSize))
            {
                QzrException.Check(QzrAttend.TQ_USBReadAllEnrollDataFromFile(UsbLogFile.OfflineSlot, path), context);
                for (;;)
                {
                    text.Clear(0);
                    IntPtr userText = text[0];
                    int result = QzrAttend.TQ_USBGetOneEnrollData(UsbLogFile.OfflineSlot, out int enroll, out int backup, data,
                                                               out int value, ref userText);
                    if (result == QzrAttend.QZR_E_NO_MORE) return file;
                    QzrException.Check(result, context);
                    bool isValue = backup == 10 || backup == 11;
                    file.entries.Add(new UsbEnrollmentEntry
                    {
                        EnrollNumber = enroll, BackupNumber = backup, UserText = text.Text(0),
                        Value = isValue ? value : 0,
                        Data = isValue ? new byte[0] : Convert.Take(data, backup == 12 ? Convert.LargeBackupSize : Convert.TemplateSize),
                    });
                }
            }
        }

        /// <summary>Adds one backup; checked here, so that Write never leaves the library with half a table.</summary>
        public void Add(UsbEnrollmentEntry entry)
        {
            if (entry == null) throw new ArgumentNullException(nameof(entry));
            if (entry.EnrollNumber < 1) throw new ArgumentException("user numbers start at 1");
            byte[] data = entry.Data ?? new byte[0];
            if (entry.BackupNumber == 10 || entry.BackupNumber == 11)
            {
                if (data.Length != 0) throw new ArgumentException("backups 10 and 11 are values, not data");
            }
            else if (data.Length != Convert.BackupSize(entry.BackupNumber))
                throw new ArgumentException("backup " + entry.BackupNumber + " takes " + Convert.BackupSize(entry.BackupNumber) + " bytes");
            if (Encoding.UTF8.GetByteCount(entry.UserText ?? "") > UserTextLimit)
                throw new ArgumentException("a user text holds at most " + UserTextLimit + " bytes");
            entries.Add(entry);
        }

        public void Write(string path)
        {
            string context = "writing " + path;
            lock (UsbLogFile.Offline)
            {
                try
                {
                    foreach (UsbEnrollmentEntry e in entries)
                        QzrException.Check(QzrAttend.TQ_USBSetOneEnrollData(UsbLogFile.OfflineSlot, e.EnrollNumber, e.BackupNumber,
                                                                         e.Data != null && e.Data.Length > 0 ? e.Data : null,
                                                                         e.Value, e.UserText ?? ""), context);
                    QzrException.Check(QzrAttend.TQ_USBWriteAllEnrollDataToFile(UsbLogFile.OfflineSlot, path), context);
                }
                catch
                {
                    DiscardTable();
                    throw;
                }
            }
        }

        // A table the sets began stays in the library until a write; writing it
        // somewhere of our own drops it, so the next write starts empty.
        static void DiscardTable()
        {
            string scratch = Path.Combine(Path.GetTempPath(), "qzrattend-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(scratch);
            try
            {
                QzrAttend.TQ_USBWriteAllEnrollDataToFile(UsbLogFile.OfflineSlot, Path.Combine(scratch, "discarded.dat"));
            }
            finally
            {
                Directory.Delete(scratch, true);
            }
        }
    }
}
