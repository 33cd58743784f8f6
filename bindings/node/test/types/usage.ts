// Compiled with tsc --noEmit only: uses every part of the declarations the
// way a program would, so that a declaration that drifts fails to compile.
import {
  AttendanceRecord, QzrError, QzrTimeoutError, Terminal, UsbEnrollmentFile, UserInfo, readUsbAttendanceLog,
} from 'qzrattend';

async function main(): Promise<void> {
  const terminal: Terminal = await Terminal.connectNet('192.168.1.201', { port: 5005, password: 1, timeout: 2000 });
  try {
    const records: AttendanceRecord[] = [];
    for await (const record of terminal.attendanceLogs({ newOnly: true })) records.push(record);
    for await (const entry of terminal.managementLogs()) console.log(entry.managerNumber, entry.time.getFullYear());
    const users: number = await terminal.status.users;
    await terminal.settings.set(3, 10);
    const clock: Date = await terminal.getClock();
    const info: UserInfo = await terminal.getUserInfo(1);
    await terminal.setUserInfo(1, { text1: info.text1, date: null });
    const photo: Buffer = await terminal.getPhoto(1);
    const backup: Buffer = await terminal.readBackup(1, 0);
    await terminal.writeBackupValue(1, 10, (await terminal.users())[0].backups.length);
    console.log(users, clock, photo.length, backup.length);
  } catch (error) {
    if (error instanceof QzrTimeoutError) console.log('timeout', error.result);
    else if (error instanceof QzrError) console.log(error.code, error.context);
  } finally {
    await terminal.close();
  }
  const file = await UsbEnrollmentFile.read('QZRUser.dat');
  for (const entry of file) console.log(entry.enrollNumber, entry.data.length, entry.value);
  file.add({ enrollNumber: 2, backupNumber: 10, value: 5 });
  await file.write('copy.dat');
  console.log((await readUsbAttendanceLog('attend.txt')).length);
}

void main();
