// Type declarations of the qzrattend package.

/** A failed call: `code` is the result code's name, `result` its number. */
export class QzrError extends Error {
  readonly code: string;
  readonly result: number;
  readonly context: string;
  constructor(result: number, context: string);
}
/** The slot is not connected, the connect failed, or the link was lost. */
export class QzrNoConnectionError extends QzrError {}
/** The terminal did not answer within the timeout. */
export class QzrTimeoutError extends QzrError {}
/** The terminal refused the request (a write, the password, a missing record). */
export class QzrRefusedError extends QzrError {}
/** The answers broke the protocol, kept failing their checks, or the command is unknown. */
export class QzrProtocolError extends QzrError {}
/** Data from the terminal or a file failed a length, marker or checksum check. */
export class QzrBadDataError extends QzrError {}
/** The library refused an argument, or a USB-disk file could not be opened. */
export class QzrArgumentError extends QzrError {}

/** Result code -> [name, meaning]. */
export const RESULTS: Readonly<Record<string, readonly [string, string]>>;
/** Result code name -> number. */
export const CODES: Readonly<Record<string, number>>;
export const DEFAULT_PORT: 5005;
export const SETTING_KINDS: readonly number[];

export interface AttendanceRecord {
  enrollNumber: number;
  verifyCode: number;
  attendCode: number;
  /** The terminal's wall-clock time, as a local-time Date. */
  time: Date;
}

export interface ManagementRecord {
  managerNumber: number;
  enrollNumber: number;
  operationCode: number;
  verifyCode: number;
  time: Date;
}

export interface User {
  enrollNumber: number;
  privilege: number;
  enabled: boolean;
  /** The backup numbers the user holds, ascending. */
  backups: number[];
}

export interface UserInfo {
  option: number;
  flag: boolean;
  /** A date after 1900, or null for none. */
  date: Date | null;
  /** At most 15, 17 and 15 characters. */
  text1: string;
  text2: string;
  text3: string;
}

export interface NetOptions {
  port?: number;
  /** The terminal's 32-bit communication password. */
  password?: number;
  /** Milliseconds for the connect and each answer; the library's defaults when left out. */
  timeout?: number;
}

export interface SerialOptions {
  machineNumber?: number;
  /** 0 means 115200. */
  baud?: number;
  timeout?: number;
}

/** The status counters; each property asks the terminal. */
export class Status {
  get(index: number): Promise<number>;
  readonly managers: Promise<number>;
  readonly users: Promise<number>;
  readonly templates: Promise<number>;
  readonly backups10: Promise<number>;
  readonly backups11: Promise<number>;
  readonly backups12: Promise<number>;
  readonly userInfos: Promise<number>;
  readonly photos: Promise<number>;
  readonly newAttendanceRecords: Promise<number>;
  readonly newManagementRecords: Promise<number>;
  readonly attendanceRecords: Promise<number>;
  readonly managementRecords: Promise<number>;
  readonly logPhotos: Promise<number>;
  readonly recordedFiles: Promise<number>;
}

/** The numbered settings (kinds 1 to 9 and 40; 40 is the bell setting). */
export class Settings {
  get(kind: number): Promise<number>;
  /** `value` from 0 to 65535. */
  set(kind: number, value: number): Promise<void>;
  all(): Promise<Record<number, number>>;
  readonly bellSetting: Promise<number>;
  setBellSetting(value: number): Promise<void>;
}

export class Terminal {
  private constructor(slot: number, description: string);
  static connectNet(host: string, options?: NetOptions): Promise<Terminal>;
  /** `device` is a device name ("/dev/ttyUSB0", "COM12") or a port number. */
  static connectSerial(device: string | number, options?: SerialOptions): Promise<Terminal>;
  static connectUsb(options?: { machineNumber?: number }): Promise<Terminal>;
  close(): Promise<void>;

  readonly status: Status;
  readonly settings: Settings;

  enableDevice(enabled?: boolean): Promise<void>;
  powerOff(): Promise<void>;
  getClock(): Promise<Date>;
  setClock(when: Date): Promise<void>;
  productData(item: number): Promise<string>;

  /** Downloads the attendance log (with newOnly, the default, only the unread
   * records, which are then marked read) and walks it. */
  attendanceLogs(options?: { newOnly?: boolean }): AsyncGenerator<AttendanceRecord, void, undefined>;
  managementLogs(options?: { newOnly?: boolean }): AsyncGenerator<ManagementRecord, void, undefined>;
  clearAttendanceLog(): Promise<void>;
  clearManagementLog(): Promise<void>;

  users(): Promise<User[]>;
  readBackup(enrollNumber: number, backupNumber: number): Promise<Buffer>;
  readBackupValue(enrollNumber: number, backupNumber: number): Promise<number>;
  writeBackup(enrollNumber: number, backupNumber: number, data: Uint8Array): Promise<void>;
  writeBackupValue(enrollNumber: number, backupNumber: number, value: number): Promise<void>;
  deleteBackup(enrollNumber: number, backupNumber: number): Promise<void>;
  saveEnrollment(): Promise<void>;
  enableUser(enrollNumber: number, enabled?: boolean): Promise<void>;
  setPrivilege(enrollNumber: number, privilege: number): Promise<void>;

  getUserInfo(enrollNumber: number): Promise<UserInfo>;
  setUserInfo(enrollNumber: number, info: Partial<UserInfo>): Promise<void>;
  deleteUserInfo(enrollNumber: number): Promise<void>;
  getPhoto(enrollNumber: number): Promise<Buffer>;
  setPhoto(enrollNumber: number, photo: Uint8Array): Promise<void>;
  deletePhoto(enrollNumber: number): Promise<void>;
  getLogPhoto(enrollNumber: number, when: Date): Promise<Buffer>;
}

export function readUsbAttendanceLog(fileName: string): Promise<AttendanceRecord[]>;
export function readUsbManagementLog(fileName: string): Promise<ManagementRecord[]>;

/** One backup of one user: `data` for backups 0 to 9 (816 bytes) and 12
 * (17520 bytes), `value` for 10 and 11. */
export interface UsbEnrollmentEntry {
  enrollNumber: number;
  backupNumber: number;
  data?: Buffer;
  value?: number;
  /** At most 6 bytes for a new user. */
  userText?: string;
}

export class UsbEnrollmentFile implements Iterable<Required<UsbEnrollmentEntry>> {
  constructor(entries?: Iterable<UsbEnrollmentEntry>);
  readonly entries: Required<UsbEnrollmentEntry>[];
  [Symbol.iterator](): Iterator<Required<UsbEnrollmentEntry>>;
  static read(fileName: string): Promise<UsbEnrollmentFile>;
  add(entry: UsbEnrollmentEntry): void;
  write(fileName: string): Promise<void>;
}
