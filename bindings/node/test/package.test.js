// The package as a user gets it: the README example, run against a simulator
// from a project that installed the package, and its TypeScript declarations.
'use strict';

const assert = require('assert/strict');
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test } = require('node:test');
const { startSimulator, ROOT } = require('./simulator');

const PACKAGE = path.resolve(__dirname, '..');

function readmeExample(language) {
  const text = fs.readFileSync(path.join(ROOT, 'README.md'), 'utf8');
  const section = text.slice(text.indexOf('## Bindings'));
  const match = new RegExp('```' + language + '\\n([\\s\\S]*?)```').exec(section);
  assert.ok(match, `no ${language} example in the README's Bindings section`);
  return match[1];
}

test('the README example prints the new attendance records', async (t) => {
  const sim = await startSimulator();
  t.after(() => sim.stop());
  // The example's own project, with the package linked in as npm would.
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'qzrattend-node-example-'));
  t.after(() => fs.rmSync(project, { recursive: true, force: true }));
  fs.mkdirSync(path.join(project, 'node_modules'));
  fs.symlinkSync(PACKAGE, path.join(project, 'node_modules', 'qzrattend'), 'dir');
  fs.writeFileSync(path.join(project, 'example.js'), readmeExample('js'));
  const ran = spawnSync(process.execPath, ['example.js'], {
    cwd: project, encoding: 'utf8', timeout: 60000,
    env: { ...process.env, QZR_HOST: sim.host, QZR_PORT: String(sim.port) },
  });
  assert.equal(ran.status, 0, ran.stderr);
  assert.deepEqual(ran.stdout.trim().split('\n'), [
    '2 2024-05-06 08:41:07 verify 1 attend 0',
    '1 2024-05-06 17:02:30 verify 3 attend 1',
  ]);
});

test('the TypeScript declarations describe the API', () => {
  const tsc = path.join(PACKAGE, 'node_modules', 'typescript', 'bin', 'tsc');
  const out = execFileSync(process.execPath, [tsc, '--noEmit', '-p', path.join(PACKAGE, 'test', 'types')],
    { encoding: 'utf8' });
  assert.equal(out, '');
});
