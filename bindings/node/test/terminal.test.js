'use strict';

const assert = require('assert/strict');
const net = require('net');
const { test } = require('node:test');
const qzr = require('..');
const { startSimulator } = require('./simulator');

const { Terminal } = qzr;

// A simulator and a connected terminal for one test, both gone after it.
async function withTerminal(body, options = { timeout: 5000 }) {
  const sim = await startSimulator();
  try {
    const terminal = await Terminal.connectNet(sim.host, { port: sim.port, ...options });
    try {
      await body(terminal, sim);
    } finally {
      await terminal.close();
    }
  } finally {
    await sim.stop();
  }
}

async function collect(iterable) {
  const all = [];
  for await (const item of iterable) all.push(item);
  return all;
}

test('logs: new records once, punches added later, all records, erase', () => withTerminal(async (terminal, sim) => {
  assert.deepEqual(await collect(terminal.attendanceLogs({ newOnly: true })), [
    { enrollNumber: 2, verifyCode: 1, attendCode: 0, time: new Date(2024, 4, 6, 8, 41, 7) },
    { enrollNumber: 1, verifyCode: 3, attendCode: 1, time: new Date(2024, 4, 6, 17, 2, 30) },
  ]);
  assert.deepEqual(await collect(terminal.attendanceLogs()), []);
  await sim.punch(7, 2, '2024-05-07 06:00:01');
  assert.equal(await terminal.status.newAttendanceRecords, 1);
  assert.deepEqual(await collect(terminal.attendanceLogs()),
    [{ enrollNumber: 7, verifyCode: 1, attendCode: 2, time: new Date(2024, 4, 7, 6, 0, 1) }]);
  assert.deepEqual((await collect(terminal.attendanceLogs({ newOnly: false }))).map((r) => r.enrollNumber), [1, 2, 1, 7]);
  assert.deepEqual(await collect(terminal.managementLogs()), [{
    managerNumber: 1, enrollNumber: 7, operationCode: 3, verifyCode: 1, time: new Date(2024, 4, 5, 17, 0, 0),
  }]);
  await terminal.clearAttendanceLog();
  assert.equal(await terminal.status.attendanceRecords, 0);
}));

test('status, settings, clock, users, backups, user info and photos', () => withTerminal(async (terminal) => {
  assert.deepEqual([await terminal.status.users, await terminal.status.managers, await terminal.status.backups12],
    [3, 1, 1]);
  await terminal.settings.set(3, 240);
  await terminal.settings.setBellSetting(0xffff);
  assert.equal(await terminal.settings.get(3), 240);
  assert.equal(await terminal.settings.bellSetting, 0xffff);
  await assert.rejects(terminal.settings.set(40, 0x10000), RangeError); // would reach setting 41
  await assert.rejects(terminal.settings.set(3, 241), { name: 'QzrArgumentError', code: 'QZR_E_ARGUMENT', result: -5 });
  assert.deepEqual(await terminal.getClock(), new Date(2024, 4, 6, 7, 8, 9));
  await terminal.setClock(new Date(2030, 11, 31, 23, 59, 58));
  assert.deepEqual(await terminal.getClock(), new Date(2030, 11, 31, 23, 59, 58));
  assert.equal(await terminal.productData(1), 'QZR-T100');

  assert.deepEqual(await terminal.users(), [
    { enrollNumber: 1, privilege: 1, enabled: true, backups: [0, 10] },
    { enrollNumber: 2, privilege: 0, enabled: true, backups: [0, 1, 12] },
    { enrollNumber: 7, privilege: 0, enabled: false, backups: [11] },
  ]);
  const template = await terminal.readBackup(1, 0);
  assert.equal(template.length, 816);
  assert.deepEqual(template.subarray(8, 24), Buffer.alloc(16, 0x11));
  const block = await terminal.readBackup(2, 12);
  assert.equal(block.length, 17520);
  assert.equal(await terminal.readBackupValue(7, 11), 77);
  await terminal.writeBackup(5, 3, template);
  await terminal.writeBackupValue(5, 10, -123456);
  assert.deepEqual((await terminal.readBackup(5, 3)).subarray(8), template.subarray(8));
  assert.equal(await terminal.readBackupValue(5, 10), -123456);
  await assert.rejects(terminal.writeBackup(5, 1, Buffer.alloc(3)), RangeError);

  assert.deepEqual(await terminal.getUserInfo(1), {
    option: 0, flag: true, date: new Date(1981, 0, 11), text1: 'Ada', text2: 'Front desk', text3: '',
  });
  const info = { option: 1, flag: false, date: new Date(2001, 1, 3), text1: 'Zoë Æbelø', text2: 'Nachtschicht ÄÖÜ', text3: '夜班' };
  await terminal.setUserInfo(2, info);
  assert.deepEqual(await terminal.getUserInfo(2), info);
  await assert.rejects(terminal.setUserInfo(2, { text1: 'x'.repeat(16) }), RangeError);
  await terminal.deleteUserInfo(2);
  await assert.rejects(terminal.getUserInfo(2), qzr.QzrRefusedError);

  assert.deepEqual(await terminal.getPhoto(1), Buffer.from('ffd8ffe000104a464946', 'hex'));
  const photo = Buffer.alloc(15008, 0xab);
  await terminal.setPhoto(2, photo);
  assert.deepEqual(await terminal.getPhoto(2), photo);
  await terminal.setPhoto(2, Buffer.alloc(0));
  assert.equal((await terminal.getPhoto(2)).length, 0);
}));

test('calls run off the main thread and never overlap on one terminal', () => withTerminal(async (terminal, sim) => {
  await sim.fault({ kind: 'delay', command: 180, ms: 300, times: 1 });
  // A call made on the main thread would hold the timer back until it ended,
  // and its promise would settle before the timer ran.
  let timerRan = false;
  setTimeout(() => { timerRan = true; }, 20);
  // Started together; the queue runs them one after the other.
  const [users, clock, managers] = await Promise.all(
    [terminal.status.users.then((n) => [n, timerRan]), terminal.getClock(), terminal.status.managers]);
  assert.deepEqual([users, clock.getFullYear(), managers], [[3, true], 2024, 1]);
}));

const FAILURES = [
  ['timeout', { kind: 'delay', command: 180, ms: 5000 }, (t) => t.status.users, qzr.QzrTimeoutError, -3],
  ['unknown command', { kind: 'unknown', command: 176 }, (t) => t.settings.get(1), qzr.QzrProtocolError, -22],
  ['refused', { kind: 'refuse', command: 179, error: 3 }, (t) => t.setClock(new Date(2024, 0, 1)), qzr.QzrRefusedError, -6],
  ['checksum', { kind: 'corrupt', command: 178, times: 8 }, (t) => t.getClock(), qzr.QzrProtocolError, -21],
  ['link lost', { kind: 'dropAfter', command: 156, bytes: 4 }, (t) => t.getPhoto(1), qzr.QzrNoConnectionError, -20],
];

for (const [what, fault, call, Kind, result] of FAILURES) {
  test(`failure: ${what}`, () => withTerminal(async (terminal, sim) => {
    await sim.fault(fault);
    const error = await call(terminal).then(() => null, (e) => e);
    assert.ok(error instanceof Kind && error instanceof qzr.QzrError, String(error));
    assert.equal(error.result, result);
    assert.equal(error.code, qzr.RESULTS[result][0]);
    assert.match(error.message, new RegExp(error.code));
  }, { timeout: 1000 }));
}

test('connect failures and a closed terminal', async () => {
  const closed = net.createServer();
  await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
  const port = closed.address().port;
  await new Promise((resolve) => closed.close(resolve));
  await assert.rejects(Terminal.connectNet('127.0.0.1', { port, timeout: 2000 }),
    { name: 'QzrNoConnectionError', code: 'QZR_E_NO_CONNECTION', result: -2 });
  await assert.rejects(Terminal.connectNet('127.0.0.1', { port: 0 }), RangeError);
  const sim = await startSimulator();
  try {
    await sim.control('set 0 /password 4321');
    await assert.rejects(Terminal.connectNet(sim.host, { port: sim.port, password: 1234, timeout: 2000 }),
      qzr.QzrRefusedError);
    const terminal = await Terminal.connectNet(sim.host, { port: sim.port, password: 4321, timeout: 2000 });
    assert.equal(await terminal.status.users, 3);
    await terminal.close();
    await assert.rejects(terminal.status.users, { code: 'QZR_NOT_CONNECTED', result: 0 });
  } finally {
    await sim.stop();
  }
});

test('connect over a serial line', async () => {
  const sim = await startSimulator(['--serial']);
  try {
    const terminal = await Terminal.connectSerial(sim.serialLine, { machineNumber: 1, timeout: 2000 });
    assert.equal(await terminal.status.users, 3);
    await terminal.close();
    await assert.rejects(Terminal.connectSerial(sim.serialLine, { machineNumber: 9, timeout: 300 }),
      qzr.QzrNoConnectionError);
  } finally {
    await sim.stop();
  }
});
