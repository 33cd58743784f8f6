// A qzr-terminal process per test: its own temp folder, free ports, stopped by pid.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const STATE = path.join(ROOT, 'bindings', 'testdata', 'terminal.json');
const PROGRAM = process.env.QZR_TERMINAL ?? path.join(ROOT, 'build', 'linux', 'bin', 'qzr-terminal');

async function startSimulator(serve = ['--tcp', '0']) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qzrattend-node-'));
  const state = path.join(folder, 'terminal.json');
  const announce = path.join(folder, 'announce');
  fs.copyFileSync(STATE, state);
  const child = spawn(PROGRAM, ['--state', state, '--control', '0', '--announce', announce, ...serve],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  let exited = null;
  const gone = new Promise((resolve) => child.on('exit', (code, signal) => { exited = code ?? signal; resolve(); }));
  const deadline = Date.now() + 20000;
  while (!fs.existsSync(announce)) {
    if (exited !== null) throw new Error(`qzr-terminal exited with ${exited}`);
    if (Date.now() > deadline) throw new Error('qzr-terminal did not announce itself');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const lines = fs.readFileSync(announce, 'utf8').split('\n').map((line) => line.split(' '));
  const tcp = lines.find((words) => words[4] === 'tcp') ?? [];
  const serial = lines.find((words) => words[0] === 'line') ?? [];
  const control = lines.find((words) => words[0] === 'control');
  return {
    folder,
    host: tcp[5],
    port: Number(tcp[6]),
    serialLine: serial[2],
    pid: child.pid,
    control: (line) => controlLine(Number(control[2]), line),
    punch: (enrollNumber, attendCode, time) => controlLine(Number(control[2]),
      `set 0 /generalLog/records/- ${JSON.stringify({ enrollNumber, attendCode, verifyCode: 1, time })}`),
    fault: (fault) => controlLine(Number(control[2]), `fault 0 ${JSON.stringify(fault)}`),
    async stop() {
      process.kill(child.pid, 'SIGTERM');
      await gone;
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

function controlLine(port, line) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(`${line}\n`));
    let answer = '';
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      answer += chunk;
      if (!answer.endsWith('\n')) return;
      socket.end();
      const text = answer.trim();
      if (text.startsWith('ok')) resolve(text.slice(2).trim());
      else reject(new Error(`${line} -> ${text}`));
    });
    socket.on('error', reject);
  });
}

module.exports = { startSimulator, ROOT };
