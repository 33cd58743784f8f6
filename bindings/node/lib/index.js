// Fingerprint time-attendance terminals from Node.js, over the QZRAttend
// library. Every call that may block (anything that talks to a terminal or
// reads a file) runs on a worker thread through koffi and returns a promise;
// calls on one terminal, and on the offline device that serves USB files,
// are queued so that they never overlap (the library forbids that). Every
// buffer the library fills is the binding's own and is copied into a Buffer
// or string before a promise settles.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const koffi = require('koffi');
const { RESULTS, CODES, declare } = require('./raw');

const DEFAULT_PORT = 5005;
const TEMPLATE_SIZE = 816; // backups 0 to 9
const LARGE_BACKUP_SIZE = 17520; // backup 12
const PHOTO_SIZE = 15008;
const PRODUCT_TEXT_SIZE = 256;
// A user-info text holds at most 17 characters, up to 3 bytes each in UTF-8.
const USER_INFO_TEXT_SIZE = 128;
const USER_INFO_TEXT_LIMITS = [15, 17, 15];
const USB_USER_TEXT_SIZE = 64; // at most 8 characters come out
const USB_USER_TEXT_LIMIT = 6; // bytes a new user's text may have
const SETTING_KINDS = Object.freeze([1, 2, 3, 4, 5, 6, 7, 8, 9, 40]);
const OFFLINE = 0; // never a connected slot: the USB-file exports use the offline device
const WALK_BATCH = 512; // log records decoded per turn of the event loop

// ---- errors

class QzrError extends Error {
  constructor(result, context) {
    const [name, meaning] = RESULTS[result] ?? ['QZR_UNKNOWN', 'a result code this binding does not know'];
    super(`${context}: ${name} (${result}): ${meaning}`);
    this.name = new.target.name;
    this.code = name;
    this.result = result;
    this.context = context;
  }
}
class QzrNoConnectionError extends QzrError {}
class QzrTimeoutError extends QzrError {}
class QzrRefusedError extends QzrError {}
class QzrProtocolError extends QzrError {}
class QzrBadDataError extends QzrError {}
class QzrArgumentError extends QzrError {}

const ERROR_CLASSES = new Map([
  [CODES.QZR_NOT_CONNECTED, QzrNoConnectionError],
  [CODES.QZR_E_NO_CONNECTION, QzrNoConnectionError],
  [CODES.QZR_E_LINK_LOST, QzrNoConnectionError],
  [CODES.QZR_E_TIMEOUT, QzrTimeoutError],
  [CODES.QZR_E_WRITE_REFUSED, QzrRefusedError],
  [CODES.QZR_E_DEVICE, QzrRefusedError],
  [CODES.QZR_E_DEVICE_1, QzrRefusedError],
  [CODES.QZR_E_DEVICE_2, QzrRefusedError],
  [CODES.QZR_E_DEVICE_6, QzrRefusedError],
  [CODES.QZR_E_DEVICE_9, QzrRefusedError],
  [CODES.QZR_E_CHECKSUM, QzrProtocolError],
  [CODES.QZR_E_UNKNOWN_CMD, QzrProtocolError],
  [CODES.QZR_E_PROTOCOL, QzrProtocolError],
  [CODES.QZR_E_BAD_DATA, QzrBadDataError],
  [CODES.QZR_E_ARGUMENT, QzrArgumentError],
]);

function errorFor(result, context) {
  const Kind = ERROR_CLASSES.get(result) ?? QzrError;
  return new Kind(result, context);
}

function check(result, context) {
  if (result !== CODES.QZR_OK) throw errorFor(result, context);
}

// ---- the library

// The file names, the one a run-time install has first: on Linux the
// versioned name; the bare .so comes only with the development files.
const LIBRARY_NAMES = { win32: ['QZRAttend.dll'], darwin: ['libqzrattend.1.dylib', 'libqzrattend.dylib'] }[
  process.platform
] ?? ['libqzrattend.so.1', 'libqzrattend.so'];
let native = null;

// $QZRATTEND_LIBRARY alone when set; else beside the package, then the
// system's search path.
function libraryCandidates() {
  const chosen = process.env.QZRATTEND_LIBRARY;
  if (chosen) return [chosen];
  return [
    ...LIBRARY_NAMES.map((name) => path.join(__dirname, name)),
    ...LIBRARY_NAMES.map((name) => path.join(__dirname, '..', name)),
    ...LIBRARY_NAMES,
  ];
}

function library() {
  if (native) return native;
  const tried = [];
  for (const candidate of libraryCandidates()) {
    if (path.isAbsolute(candidate) && !fs.existsSync(candidate)) {
      tried.push(`${candidate}: no such file`);
      continue;
    }
    try {
      native = declare(koffi, koffi.load(candidate));
      return native;
    } catch (error) {
      tried.push(error.message);
    }
  }
  throw new Error(`cannot load the QZRAttend library (set QZRATTEND_LIBRARY to its path): ${tried.join('; ')}`);
}

// One export on a worker thread.
function callAsync(name, ...args) {
  const fn = library()[name];
  return new Promise((resolve, reject) => {
    fn.async(...args, (error, result) => (error ? reject(error) : resolve(result)));
  });
}

// Runs tasks one after the other; a failed task does not stop the next.
class Queue {
  #tail = Promise.resolve();
  run(task) {
    const next = this.#tail.then(task);
    this.#tail = next.catch(() => {});
    return next;
  }
}
const offlineQueue = new Queue();

// ---- dates and texts

const MS_PER_DAY = 86400000;
const OLE_EPOCH_UTC = Date.UTC(1899, 11, 30);

// An OLE Automation date as a Date in local time (the terminal's wall clock).
function fromOle(value) {
  if (!(value > -657435 && value < 2958466)) return null;
  // Before the epoch the whole part counts days back, the fraction forward.
  const whole = Math.trunc(value);
  let seconds = Math.round(Math.abs(value - whole) * 86400);
  let days = whole;
  if (seconds >= 86400) {
    seconds -= 86400;
    days += value < 0 ? -1 : 1;
  }
  const utc = new Date(OLE_EPOCH_UTC + days * MS_PER_DAY + seconds * 1000);
  const local = new Date(utc.getUTCFullYear(), utc.getUTCMonth(), utc.getUTCDate(), utc.getUTCHours(),
    utc.getUTCMinutes(), utc.getUTCSeconds());
  local.setFullYear(utc.getUTCFullYear()); // years below 100 would otherwise mean 19xx
  return local;
}

function toOle(when) {
  if (!(when instanceof Date) || Number.isNaN(when.getTime())) throw new TypeError('a valid Date is needed');
  const days = Math.round((Date.UTC(when.getFullYear(), when.getMonth(), when.getDate()) - OLE_EPOCH_UTC) / MS_PER_DAY);
  const fraction = (when.getHours() * 3600 + when.getMinutes() * 60 + when.getSeconds()) / 86400;
  return days < 0 ? days - fraction : days + fraction;
}

function logTime(value, context) {
  const when = fromOle(value);
  if (!when) throw errorFor(CODES.QZR_E_BAD_DATA, `${context} (a record time of ${value})`);
  return when;
}

// The library's texts are 8-bit: UTF-8 here; on Windows the ANSI code page,
// which only ASCII text is sure to match.
function textOf(buffer) {
  const end = buffer.indexOf(0);
  return buffer.toString('utf8', 0, end < 0 ? buffer.length : end);
}

function textIn(text, what) {
  if (typeof text !== 'string') throw new TypeError(`${what} must be a string`);
  if (text.includes('\0')) throw new RangeError(`${what} holds a NUL character`);
  return text;
}

function int32(value, what) {
  if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7fffffff) {
    throw new RangeError(`${what} must be a 32-bit integer`);
  }
  return value;
}

function timeoutMs(timeout) {
  if (timeout === undefined || timeout === null) return 0; // the link's default
  if (!(timeout > 0)) throw new RangeError('timeout must be a positive number of milliseconds');
  return Math.max(1, Math.round(timeout));
}

function backupSize(backup) {
  if (backup >= 0 && backup <= 9) return TEMPLATE_SIZE;
  if (backup === 12) return LARGE_BACKUP_SIZE;
  if (backup === 10 || backup === 11) throw new RangeError('backups 10 and 11 are values: use readBackupValue');
  throw new RangeError(`backup number ${backup} is not 0 to 12`);
}

function checkValueBackup(backup) {
  if (backup !== 10 && backup !== 11) throw new RangeError('only backups 10 and 11 are values');
}

// ---- walks

function attendanceRecord(out, context) {
  return { enrollNumber: out[0][0], verifyCode: out[1][0], attendCode: out[2][0], time: logTime(out[3][0], context) };
}

function managementRecord(out, context) {
  return {
    managerNumber: out[0][0], enrollNumber: out[1][0], operationCode: out[2][0], verifyCode: out[3][0],
    time: logTime(out[4][0], context),
  };
}

const LOGS = {
  attendance: { load: 'TQ_LoadGeneralLogData', get: 'TQ_GetGeneralLogData', outputs: 4, make: attendanceRecord },
  management: { load: 'TQ_LoadSuperLogData', get: 'TQ_GetSuperLogData', outputs: 5, make: managementRecord },
};

// Up to `limit` records of the walk in progress; `done` once -7 came.
function walkBatch(slot, log, context, limit) {
  const get = library()[log.get];
  const records = [];
  while (records.length < limit) {
    const out = Array.from({ length: log.outputs }, () => [0]);
    const result = get(slot, ...out);
    if (result === CODES.QZR_E_NO_MORE) return { records, done: true };
    check(result, context);
    records.push(log.make(out, context));
  }
  return { records, done: false };
}

// ---- the terminal

class Status {
  #terminal;
  constructor(terminal) { this.#terminal = terminal; }
  /** Counter `index`, 0 to 23. */
  get(index) { return this.#terminal._getInt('TQ_GetDeviceStatus', index, `reading status counter ${index}`); }
  get managers() { return this.get(0); }
  get users() { return this.get(1); }
  get templates() { return this.get(2); }
  get backups10() { return this.get(3); }
  get backups11() { return this.get(4); }
  get backups12() { return this.get(5); }
  get userInfos() { return this.get(6); }
  get photos() { return this.get(7); }
  get newAttendanceRecords() { return this.get(8); }
  get newManagementRecords() { return this.get(9); }
  get attendanceRecords() { return this.get(10); }
  get managementRecords() { return this.get(11); }
  get logPhotos() { return this.get(12); }
  get recordedFiles() { return this.get(13); }
}

class Settings {
  #terminal;
  constructor(terminal) { this.#terminal = terminal; }
  get(kind) { return this.#terminal._getInt('TQ_GetDeviceInfo', kind, `reading setting ${kind}`); }
  set(kind, value) {
    // The value travels in the low 16 bits of code * 65536 + value: a
    // larger one would spill into the code and change another setting.
    if (!Number.isInteger(value) || value < 0 || value > 0xffff) {
      return Promise.reject(new RangeError('a setting takes a value from 0 to 65535'));
    }
    return this.#terminal._call('TQ_SetDeviceInfo', `changing setting ${kind}`, kind, value);
  }
  async all() {
    const values = {};
    for (const kind of SETTING_KINDS) values[kind] = await this.get(kind);
    return values;
  }
  get bellSetting() { return this.get(40); }
  setBellSetting(value) { return this.set(40, value); }
}

class Terminal {
  #slot;
  #description;
  #queue = new Queue();
  #downloads = 0; // counts downloads, so that a walk can tell it was replaced

  /** Takes over a connected slot; use the connect* functions instead. */
  constructor(slot, description) {
    this.#slot = slot;
    this.#description = description;
    this.status = new Status(this);
    this.settings = new Settings(this);
  }

  static async #connect(description, name, ...args) {
    const slot = await callAsync(name, ...args);
    if (slot < 1) throw errorFor(slot, `connecting to ${description}`);
    return new Terminal(slot, description);
  }

  /** Connects over TCP; `timeout` in ms bounds the connect and each answer. */
  static connectNet(host, { port = DEFAULT_PORT, password = 0, timeout } = {}) {
    try {
      if (!Number.isInteger(port) || port < 1 || port > 65535) throw new RangeError('port must be 1 to 65535');
      if (!Number.isInteger(password) || password < -0x80000000 || password > 0xffffffff) {
        throw new RangeError('the password is a 32-bit number');
      }
      return Terminal.#connect(`${host}:${port}`, 'TQ_ConnectNet', textIn(host, 'host'), port, timeoutMs(timeout),
        password | 0, 0);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  /** Connects over a serial line: a device name or a port number. */
  static connectSerial(device, { machineNumber = 0, baud = 0, timeout } = {}) {
    try {
      const [port, name] = typeof device === 'number' ? [int32(device, 'port'), ''] : [0, textIn(device, 'device')];
      return Terminal.#connect(`serial ${device} (machine ${machineNumber})`, 'TQ_ConnectComm',
        int32(machineNumber, 'machineNumber'), port, int32(baud, 'baud'), name, timeoutMs(timeout), 0);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  /** Connects to the USB terminal with that machine number (0: the first). */
  static connectUsb({ machineNumber = 0 } = {}) {
    return Terminal.#connect(`USB terminal ${machineNumber}`, 'TQ_ConnectUSB', machineNumber, 0);
  }

  /** Disconnects; harmless when already closed. */
  close() {
    return this.#queue.run(async () => {
      if (this.#slot > 0) {
        const slot = this.#slot;
        this.#slot = 0;
        await callAsync('TQ_DisConnect', slot);
      }
    });
  }

  #liveSlot(context) {
    if (this.#slot < 1) throw new QzrNoConnectionError(CODES.QZR_NOT_CONNECTED, `${context} (the terminal was closed)`);
    return this.#slot;
  }

  // One export through the queue, checked.
  _call(name, context, ...args) {
    return this.#queue.run(async () => check(await callAsync(name, this.#liveSlot(context), ...args), context));
  }

  async _getInt(name, index, context) {
    const value = [0];
    await this._call(name, context, int32(index, 'index'), value);
    return value[0];
  }

  enableDevice(enabled = true) {
    return this._call('TQ_EnableDevice', enabled ? 'enabling the terminal' : 'disabling the terminal', enabled ? 1 : 0);
  }

  powerOff() { return this._call('TQ_PowerOffDevice', 'powering the terminal off'); }

  /** The terminal's clock as a local-time Date. */
  async getClock() {
    const value = [0];
    await this._call('TQ_GetDeviceTime', 'reading the clock', value);
    const when = value[0] === 0 ? null : fromOle(value[0]);
    if (!when) throw errorFor(CODES.QZR_E_BAD_DATA, "reading the clock (the terminal's clock holds no date)");
    return when;
  }

  setClock(when) {
    try {
      return this._call('TQ_SetDeviceTime', 'setting the clock', toOle(when));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  /** Product data item 1 to 8 as text. */
  async productData(item) {
    const buffer = Buffer.alloc(PRODUCT_TEXT_SIZE);
    await this._call('TQ_GetProductData', `reading product data ${item}`, int32(item, 'item'), buffer);
    return textOf(buffer);
  }

  async * #walk(log, newOnly, what) {
    const context = `downloading the ${what}`;
    const walkContext = `reading the ${what}`;
    const mine = await this.#queue.run(async () => {
      const result = await callAsync(log.load, this.#liveSlot(context), newOnly ? 1 : 0);
      this.#downloads += 1;
      if (result === CODES.QZR_E_EMPTY) return null;
      check(result, context);
      return this.#downloads;
    });
    if (mine === null) return;
    for (;;) {
      const batch = await this.#queue.run(() => {
        if (this.#downloads !== mine) throw new Error(`another download on this terminal replaced the ${what}`);
        return walkBatch(this.#liveSlot(walkContext), log, walkContext, WALK_BATCH);
      });
      yield* batch.records;
      if (batch.done) return;
    }
  }

  /** Downloads the attendance log and walks it; with newOnly the terminal
   * hands out only the records not read before and marks them read. */
  attendanceLogs({ newOnly = true } = {}) { return this.#walk(LOGS.attendance, newOnly, 'attendance log'); }

  managementLogs({ newOnly = true } = {}) { return this.#walk(LOGS.management, newOnly, 'management log'); }

  clearAttendanceLog() { return this._call('TQ_EmptyGeneralLogData', 'erasing the attendance log'); }

  clearManagementLog() { return this._call('TQ_EmptySuperLogData', 'erasing the management log'); }

  /** The user list, one entry per user in number order. */
  users() {
    const context = 'downloading the user list';
    return this.#queue.run(async () => {
      const slot = this.#liveSlot(context);
      const result = await callAsync('TQ_ReadAllUserID', slot);
      this.#downloads += 1;
      const users = [];
      if (result === CODES.QZR_E_EMPTY) return users;
      check(result, context);
      const get = library().TQ_GetAllUserID;
      for (;;) {
        const out = [[0], [0], [0], [0]];
        const step = get(slot, ...out);
        if (step === CODES.QZR_E_NO_MORE) return users;
        check(step, 'reading the user list');
        const last = users[users.length - 1];
        if (last && last.enrollNumber === out[0][0]) last.backups.push(out[1][0]);
        else users.push({ enrollNumber: out[0][0], privilege: out[2][0], enabled: out[3][0] !== 0, backups: [out[1][0]] });
      }
    });
  }

  async #readBackup(enroll, backup) {
    const data = Buffer.alloc(LARGE_BACKUP_SIZE);
    const value = [0];
    await this._call('TQ_GetEnrollData', `reading backup ${backup} of user ${enroll}`, int32(enroll, 'enroll'),
      int32(backup, 'backup'), data, value);
    return { data, value: value[0] };
  }

  /** Backup 0 to 9 (816 bytes) or 12 (17520 bytes) of a user. */
  async readBackup(enroll, backup) {
    const size = backupSize(backup);
    return (await this.#readBackup(enroll, backup)).data.subarray(0, size);
  }

  /** Backup 10 or 11 of a user, a 32-bit value. */
  async readBackupValue(enroll, backup) {
    checkValueBackup(backup);
    return (await this.#readBackup(enroll, backup)).value;
  }

  async writeBackup(enroll, backup, data) {
    const size = backupSize(backup);
    if (!(data instanceof Uint8Array) || data.length !== size) {
      throw new RangeError(`backup ${backup} takes ${size} bytes`);
    }
    await this._call('TQ_PutEnrollData', `writing backup ${backup} of user ${enroll}`, int32(enroll, 'enroll'), backup,
      Buffer.from(data), 0);
  }

  async writeBackupValue(enroll, backup, value) {
    checkValueBackup(backup);
    await this._call('TQ_PutEnrollData', `writing backup ${backup} of user ${enroll}`, int32(enroll, 'enroll'), backup,
      Buffer.alloc(1), int32(value, 'value'));
  }

  deleteBackup(enroll, backup) {
    return this._call('TQ_DeleteEnrollData', `deleting backup ${backup} of user ${enroll}`, enroll, backup);
  }

  saveEnrollment() { return this._call('TQ_SaveEnrollData', 'saving the enrollment data'); }

  enableUser(enroll, enabled = true) {
    return this._call('TQ_EnableUser', `enabling user ${enroll}`, enroll, enabled ? 1 : 0);
  }

  setPrivilege(enroll, privilege) {
    return this._call('TQ_ModifyPrivilege', `setting the privilege of user ${enroll}`, enroll, privilege);
  }

  async getUserInfo(enroll) {
    const option = [0];
    const flag = [0];
    const date = [0];
    const texts = [0, 1, 2].map(() => Buffer.alloc(USER_INFO_TEXT_SIZE));
    const reserved = Buffer.alloc(4); // never written, but the export refuses a null one
    await this._call('TQ_GetOneUserInfo', `reading the information of user ${enroll}`, int32(enroll, 'enroll'),
      option, flag, date, [texts[0]], [texts[1]], [texts[2]], reserved);
    const when = date[0] === 0 ? null : fromOle(date[0]);
    return {
      option: option[0], flag: flag[0] !== 0, date: when ? new Date(when.getFullYear(), when.getMonth(), when.getDate()) : null,
      text1: textOf(texts[0]), text2: textOf(texts[1]), text3: textOf(texts[2]),
    };
  }

  /** Writes a user's information record; a date must lie after 1900, and
   * texts longer than the record holds are refused rather than cut. */
  async setUserInfo(enroll, { option = 0, flag = false, date = null, text1 = '', text2 = '', text3 = '' } = {}) {
    if (date !== null && date.getFullYear() <= 1900) throw new RangeError('a user-info date must lie after 1900');
    const texts = [text1, text2, text3];
    texts.forEach((text, i) => {
      textIn(text, `text${i + 1}`);
      if (text.length > USER_INFO_TEXT_LIMITS[i]) {
        throw new RangeError(`text${i + 1} holds at most ${USER_INFO_TEXT_LIMITS[i]} characters`);
      }
    });
    const day = date === null ? 0 : toOle(new Date(date.getFullYear(), date.getMonth(), date.getDate()));
    await this._call('TQ_SetOneUserInfo', `writing the information of user ${enroll}`, int32(enroll, 'enroll'),
      int32(option, 'option'), flag ? 1 : 0, day, ...texts);
  }

  deleteUserInfo(enroll) {
    return this._call('TQ_DeleteOneUserInfo', `deleting the information of user ${enroll}`, enroll);
  }

  async #photo(name, context, ...args) {
    const data = Buffer.alloc(PHOTO_SIZE);
    const length = [0];
    await this._call(name, context, ...args, data, length);
    if (length[0] < 0 || length[0] > PHOTO_SIZE) throw errorFor(CODES.QZR_E_BAD_DATA, `${context} (length ${length[0]})`);
    return data.subarray(0, length[0]);
  }

  getPhoto(enroll) { return this.#photo('TQ_GetPhotoData', `reading the photo of user ${enroll}`, enroll); }

  async setPhoto(enroll, photo) {
    if (!(photo instanceof Uint8Array) || photo.length > PHOTO_SIZE) {
      throw new RangeError(`a photo is a Buffer of at most ${PHOTO_SIZE} bytes`);
    }
    await this._call('TQ_SetPhotoData', `writing the photo of user ${enroll}`, enroll,
      Buffer.concat([Buffer.from(photo), Buffer.alloc(1)]), photo.length);
  }

  deletePhoto(enroll) { return this._call('TQ_DeletePhoto', `deleting the photo of user ${enroll}`, enroll); }

  /** The photo taken at the log entry of that user and local time. */
  getLogPhoto(enroll, when) {
    return this.#photo('TQ_GetPhotoDataforLog', `reading the photo of user ${enroll} at ${when}`, enroll,
      when.getFullYear(), when.getMonth() + 1, when.getDate(), when.getHours(), when.getMinutes(), when.getSeconds());
  }

  toString() { return `Terminal(${this.#description}, ${this.#slot > 0 ? `slot ${this.#slot}` : 'closed'})`; }
}

// ---- USB-disk files (no terminal needed: the offline device)

function usbLog(log, fileName, load) {
  const context = `reading ${fileName}`;
  return offlineQueue.run(async () => {
    check(await callAsync(load, OFFLINE, textIn(fileName, 'fileName')), context);
    const records = [];
    for (;;) {
      const batch = walkBatch(OFFLINE, log, context, WALK_BATCH);
      records.push(...batch.records);
      if (batch.done) return records;
      await new Promise(setImmediate); // let the event loop breathe between batches
    }
  });
}

/** Every record of an attendance-log file that a terminal wrote. */
function readUsbAttendanceLog(fileName) {
  return usbLog(LOGS.attendance, String(fileName), 'TQ_USBLoadGeneralLogDataFromFile');
}

function readUsbManagementLog(fileName) {
  return usbLog(LOGS.management, String(fileName), 'TQ_USBLoadSuperLogDataFromFile');
}

class UsbEnrollmentFile {
  constructor(entries = []) {
    this.entries = [];
    for (const entry of entries) this.add(entry);
  }

  [Symbol.iterator]() { return this.entries[Symbol.iterator](); }

  /** Reads an enrollment file (a name without a dot gets ".dat"). */
  static read(fileName) {
    const name = String(fileName);
    const context = `reading ${name}`;
    return offlineQueue.run(async () => {
      check(await callAsync('TQ_USBReadAllEnrollDataFromFile', OFFLINE, textIn(name, 'fileName')), context);
      const get = library().TQ_USBGetOneEnrollData;
      const found = new UsbEnrollmentFile();
      const data = Buffer.alloc(LARGE_BACKUP_SIZE);
      const text = Buffer.alloc(USB_USER_TEXT_SIZE);
      for (;;) {
        const enroll = [0];
        const backup = [0];
        const value = [0];
        text.fill(0);
        const result = get(OFFLINE, enroll, backup, data, value, [text]);
        if (result === CODES.QZR_E_NO_MORE) return found;
        check(result, context);
        const b = backup[0];
        const isValue = b === 10 || b === 11;
        found.entries.push({
          enrollNumber: enroll[0], backupNumber: b, userText: textOf(text),
          data: isValue ? Buffer.alloc(0) : Buffer.from(data.subarray(0, b === 12 ? LARGE_BACKUP_SIZE : TEMPLATE_SIZE)),
          value: isValue ? value[0] : 0,
        });
      }
    });
  }

  /** Adds one backup; checked here, so that write() never leaves the
   * library with half a table. */
  add({ enrollNumber, backupNumber, data = Buffer.alloc(0), value = 0, userText = '' }) {
    if (!Number.isInteger(enrollNumber) || enrollNumber < 1) throw new RangeError('user numbers start at 1');
    if (backupNumber === 10 || backupNumber === 11) {
      if (data.length) throw new RangeError('backups 10 and 11 are values, not data');
      int32(value, 'value');
    } else if (data.length !== backupSize(backupNumber)) {
      throw new RangeError(`backup ${backupNumber} takes ${backupSize(backupNumber)} bytes`);
    }
    if (Buffer.byteLength(textIn(userText, 'userText')) > USB_USER_TEXT_LIMIT) {
      throw new RangeError(`a user text holds at most ${USB_USER_TEXT_LIMIT} bytes`);
    }
    this.entries.push({ enrollNumber, backupNumber, data: Buffer.from(data), value, userText });
  }

  /** Writes every entry as an enrollment file. */
  write(fileName) {
    const name = String(fileName);
    const context = `writing ${name}`;
    return offlineQueue.run(async () => {
      try {
        for (const e of this.entries) {
          check(await callAsync('TQ_USBSetOneEnrollData', OFFLINE, e.enrollNumber, e.backupNumber,
            e.data.length ? e.data : null, e.value, e.userText), context);
        }
        check(await callAsync('TQ_USBWriteAllEnrollDataToFile', OFFLINE, textIn(name, 'fileName')), context);
      } catch (error) {
        await discardTable();
        throw error;
      }
    });
  }
}

// A table the sets began stays in the library until a write; writing it
// somewhere of our own drops it, so the next write starts empty.
async function discardTable() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qzrattend-'));
  try {
    await callAsync('TQ_USBWriteAllEnrollDataToFile', OFFLINE, path.join(scratch, 'discarded.dat'));
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

module.exports = {
  Terminal, Status, Settings, UsbEnrollmentFile, readUsbAttendanceLog, readUsbManagementLog,
  QzrError, QzrNoConnectionError, QzrTimeoutError, QzrRefusedError, QzrProtocolError, QzrBadDataError,
  QzrArgumentError, RESULTS, CODES, DEFAULT_PORT, SETTING_KINDS,
};
