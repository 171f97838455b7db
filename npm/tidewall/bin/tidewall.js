#!/usr/bin/env node
'use strict';
// Runs the tidewall engine from the package for this platform with the same arguments and
// standard streams, passes on the signals it receives, and ends the way the engine ended: with
// its exit status, or killed by the same signal.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ENGINE_PACKAGES = {
  'linux-x64': 'tidewall-linux-x64',
};
// SIGUSR1 is left out: node keeps it for its debugger.
const FORWARDED_SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGUSR2'];

function fail(message) {
  process.stderr.write(`tidewall: ${message}\n`);
  process.exit(1);
}

// Set for the engine this launcher starts: a launcher that finds it set is the engine another
// launcher found on PATH, and must not go looking in turn (two launchers would run each other).
const LAUNCHED = 'TIDEWALL_FROM_LAUNCHER';

function realPath(file) {
  try {
    return fs.realpathSync(file);
  } catch {
    return null;
  }
}

function isExecutableFile(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// An engine outside the package, for a platform without a prebuilt one: TIDEWALL_BIN, then a
// `tidewall` on PATH. This launcher itself (a link to it on PATH included) does not count.
function engineElsewhere() {
  if (process.env[LAUNCHED]) return null;
  const self = realPath(process.argv[1]);
  const candidates = [];
  if (process.env.TIDEWALL_BIN) candidates.push(process.env.TIDEWALL_BIN);
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    if (dir) candidates.push(path.join(dir, 'tidewall'));
  }
  for (const candidate of candidates) {
    if (!isExecutableFile(candidate)) continue;
    const real = realPath(candidate);
    if (real && real !== self) return candidate;
  }
  return null;
}

function enginePath() {
  const platform = `${process.platform}-${process.arch}`;
  const name = ENGINE_PACKAGES[platform];
  if (!name) {
    const elsewhere = engineElsewhere();
    if (elsewhere) return elsewhere;
    fail(`no prebuilt engine for ${platform} (prebuilt: ${Object.keys(ENGINE_PACKAGES).join(', ')}); ` +
      'build tidewall from source and put it on PATH, or set TIDEWALL_BIN to it');
  }
  let manifest;
  try {
    manifest = require.resolve(`${name}/package.json`);
  } catch {
    const elsewhere = engineElsewhere();
    if (elsewhere) return elsewhere;
    fail(`the engine package ${name} for ${platform} is not installed ` +
      '(was it left out with --omit=optional or --no-optional?); reinstall tidewall, ' +
      'or put a tidewall engine on PATH or in TIDEWALL_BIN');
  }
  return path.join(path.dirname(manifest), 'bin', 'tidewall');
}

function run() {
  const engine = enginePath();
  // The handlers are in place before the engine starts: a signal that arrives while it starts is
  // held for them and passed on, instead of ending the launcher by default and leaving the engine
  // running on its own. Node runs them from its event loop, so after `child` is set below.
  let child = null;
  const forward = {};
  for (const signal of FORWARDED_SIGNALS) {
    forward[signal] = () => {
      if (child) child.kill(signal);
    };
    process.on(signal, forward[signal]);
  }
  child = spawn(engine, process.argv.slice(2), { stdio: 'inherit', env: { ...process.env, [LAUNCHED]: '1' } });
  child.on('error', (error) => fail(`cannot run ${engine}: ${error.message}`));
  child.on('exit', (code, signal) => {
    if (signal === null) process.exit(code);
    // Die of the same signal, so a caller sees what the engine saw. The handler goes first, or
    // the signal would only be forwarded to the finished child.
    if (forward[signal]) process.removeListener(signal, forward[signal]);
    if (signal !== 'SIGUSR1') process.kill(process.pid, signal);
    process.exit(128 + (os.constants.signals[signal] || 0));
  });
}

run();
