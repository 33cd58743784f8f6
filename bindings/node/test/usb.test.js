'use strict';

const assert = require('assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test } = require('node:test');
const qzr = require('..');

function template(enroll, fill) {
  const block = Buffer.alloc(816, fill);
  block.writeInt32LE(enroll, 0);
  block.writeUInt16LE(1, 4); // kind mark
  block.writeUInt16LE(0, 6);
  return block;
}

test('an enrollment file written and read back; an attendance-log file', async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qzrattend-node-usb-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const large = Buffer.alloc(17520, 0x5a);
  large.writeInt32LE(4, 0);
  large.writeUInt16LE(0x2001, 4);
  const file = new qzr.UsbEnrollmentFile([
    { enrollNumber: 3, backupNumber: 0, data: template(3, 0xa5), userText: 'Ana' },
    { enrollNumber: 3, backupNumber: 10, value: 123456 },
    { enrollNumber: 4, backupNumber: 12, data: large, userText: 'Bo' },
  ]);
  assert.throws(() => file.add({ enrollNumber: 5, backupNumber: 0, data: Buffer.alloc(5) }), RangeError);
  assert.throws(() => file.add({ enrollNumber: 5, backupNumber: 10, value: 1, userText: 'seven!!' }), RangeError);
  await file.write(path.join(folder, 'users.dat'));
  const read = await qzr.UsbEnrollmentFile.read(path.join(folder, 'users.dat'));
  assert.deepEqual(read.entries.map((e) => [e.enrollNumber, e.backupNumber, e.value, e.userText]),
    [[3, 0, 0, 'Ana'], [3, 10, 123456, 'Ana'], [4, 12, 0, 'Bo']]);
  assert.deepEqual(read.entries[0].data.subarray(8), template(3, 0xa5).subarray(8));
  assert.deepEqual(read.entries[2].data, large);
  await assert.rejects(qzr.UsbEnrollmentFile.read(path.join(folder, 'missing.dat')),
    { name: 'QzrArgumentError', result: -5 });

  const log = path.join(folder, 'attend.txt');
  fs.writeFileSync(log, 'No   flag  EnNo  Verify  Attend  DateTime\r\n' +
    '1    000012  1  0  2024/05/06  08:30:05\r\n2    000013  3  1  2024/05/06  17:45:00\r\n');
  assert.deepEqual(await qzr.readUsbAttendanceLog(log), [
    { enrollNumber: 12, verifyCode: 1, attendCode: 0, time: new Date(2024, 4, 6, 8, 30, 5) },
    { enrollNumber: 13, verifyCode: 3, attendCode: 1, time: new Date(2024, 4, 6, 17, 45, 0) },
  ]);
});
