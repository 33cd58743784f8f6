// The status page of qzr serve: terminals, punches and records, kept up to
// date from /api/events. Everything is built with textContent, never from
// markup, so that no name or message from a terminal can become code.
'use strict';

const TOKEN_KEY = 'qzr.token';
const STATE_TEXT = { online: 'online', failing: 'failing', backing_off: 'backing off', pending: 'pending' };
const $ = (id) => document.getElementById(id);

const page = {
  terminals: new Map(), // name -> terminal JSON
  stream: null, // AbortController of the event stream
  lastEventId: null,
  filter: {}, // the records view's filters, as shown
  nextCursor: null,
  nextCursorMore: false,
  loading: null, // live records that came while the records view loads
  refresher: null,
};

class Unauthorized extends Error {}

function token() { return sessionStorage.getItem(TOKEN_KEY); }

async function api(path, options = {}) {
  const headers = Object.assign({ Authorization: 'Bearer ' + token() }, options.headers || {});
  const res = await fetch(path, Object.assign({}, options, { headers, cache: 'no-store' }));
  if (res.status === 401) throw new Unauthorized('wrong token');
  if (!res.ok) {
    let reason = res.statusText;
    try { reason = (await res.json()).error || reason; } catch (e) { /* no JSON */ }
    throw new Error(reason);
  }
  return res;
}

// ---- signing in ----

function showLogin(message) {
  stopStream();
  clearInterval(page.refresher);
  sessionStorage.removeItem(TOKEN_KEY);
  $('app').hidden = true;
  $('signout').hidden = true;
  $('login').hidden = false;
  $('login-error').textContent = message || '';
  $('token').value = '';
  $('token').focus();
}

async function openApp() {
  try {
    await loadTerminals();
  } catch (e) {
    if (e instanceof Unauthorized) return showLogin('That token was not accepted.');
    $('login-error').textContent = 'The service did not answer: ' + e.message;
    return;
  }
  $('login').hidden = true;
  $('app').hidden = false;
  $('signout').hidden = false;
  startStream();
  showRecords();
  // Counts and the hours of the sparklines move on even when nothing comes.
  page.refresher = setInterval(() => loadTerminals().catch(onFailure), 60000);
}

function onFailure(e) {
  if (e instanceof Unauthorized) showLogin('The token is no longer accepted.');
}

// ---- terminals ----

async function loadTerminals() {
  const body = await (await api('/api/terminals')).json();
  page.terminals = new Map(body.terminals.map((t) => [t.name, t]));
  renderTerminals();
}

function cell(row, label, cls) {
  const td = document.createElement('td');
  td.dataset.label = label;
  if (cls) td.className = cls;
  row.appendChild(td);
  return td;
}

function when(iso) {
  if (!iso) return 'never';
  const d = new Date(iso);
  return isNaN(d) ? iso : d.toLocaleString();
}

function drift(seconds) {
  if (seconds === null || seconds === undefined) return '–';
  const sign = seconds > 0 ? '+' : seconds < 0 ? '−' : '';
  const a = Math.abs(seconds);
  if (a >= 172800) return sign + Math.round(a / 86400) + ' d';
  return sign + (a >= 3600 ? (a / 3600).toFixed(1) + ' h' : a >= 60 ? Math.round(a / 60) + ' min' : a + ' s');
}

function sparkline(counts) {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('class', 'spark');
  svg.setAttribute('viewBox', '0 0 120 24');
  const max = Math.max(1, ...counts);
  const step = 120 / Math.max(1, counts.length - 1);
  const points = counts.map((n, i) => (i * step).toFixed(1) + ',' + (22 - (n / max) * 20).toFixed(1));
  const line = document.createElementNS(ns, 'polyline');
  line.setAttribute('points', points.join(' '));
  svg.appendChild(line);
  const title = document.createElementNS(ns, 'title');
  title.textContent = counts.reduce((a, b) => a + b, 0) + ' punches in the last 24 hours';
  svg.appendChild(title);
  svg.dataset.counts = counts.join(',');
  return svg;
}

function terminalRow(t) {
  const row = document.createElement('tr');
  row.dataset.terminal = t.name;
  row.dataset.state = t.state;
  cell(row, 'Name', 'name').textContent = t.name;
  const state = cell(row, 'State', 'state ' + t.state);
  state.textContent = STATE_TEXT[t.state] || t.state;
  if (t.next_attempt && t.state !== 'online') state.title = 'next attempt ' + when(t.next_attempt);
  cell(row, 'Last collect', 'last').textContent = when(t.last_success);
  cell(row, 'Today', 'today').textContent = String(t.records_today ?? 0);
  cell(row, 'Punches, 24 h', 'punches').appendChild(sparkline(t.punches_per_hour || []));
  cell(row, 'Drift', 'drift').textContent = drift(t.drift_seconds);
  const err = cell(row, 'Last error', 'err');
  if (t.last_error) {
    err.textContent = t.last_error.code + (t.last_error.message ? ': ' + t.last_error.message : '');
  } else {
    err.textContent = '–';
  }
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Collect now';
  button.addEventListener('click', () => {
    api('/api/terminals/' + encodeURIComponent(t.name) + '/collect', { method: 'POST' })
      .then(() => { button.textContent = 'Queued'; })
      .catch(onFailure);
  });
  cell(row, '', 'action').appendChild(button);
  return row;
}

function renderTerminals() {
  const body = $('terminals').tBodies[0];
  body.replaceChildren(...[...page.terminals.values()].map(terminalRow));
  renderSummary();
  const select = $('f-terminal');
  const chosen = select.value;
  const options = [...page.terminals.keys()].map((name) => new Option(name, name));
  select.replaceChildren(new Option('all', ''), ...options);
  select.value = chosen;
}

function replaceRow(name) {
  const old = document.querySelector('#terminals tr[data-terminal="' + CSS.escape(name) + '"]');
  const row = terminalRow(page.terminals.get(name));
  if (old) old.replaceWith(row); else $('terminals').tBodies[0].appendChild(row);
  return row;
}

// ---- live events ----

function setLive(on) {
  $('live').className = 'live ' + (on ? 'on' : 'off');
  $('live').textContent = on ? 'live' : 'offline';
}

function stopStream() {
  if (page.stream) page.stream.abort();
  page.stream = null;
  setLive(false);
}

// EventSource cannot send a token, so the stream is read with fetch; the
// format and the reconnection with Last-Event-ID are the same.
async function startStream() {
  stopStream();
  const control = new AbortController();
  page.stream = control;
  const headers = {};
  if (page.lastEventId) headers['Last-Event-ID'] = page.lastEventId;
  try {
    const res = await api('/api/events', { headers, signal: control.signal });
    setLive(true);
    const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
    let buffer = '';
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      buffer += value.replace(/\r\n?/g, '\n');
      let end;
      while ((end = buffer.indexOf('\n\n')) >= 0) {
        dispatch(buffer.slice(0, end));
        buffer = buffer.slice(end + 2);
      }
    }
  } catch (e) {
    if (control.signal.aborted) return;
    if (e instanceof Unauthorized) return showLogin('The token is no longer accepted.');
  }
  if (page.stream !== control) return;
  setLive(false);
  setTimeout(() => { if (page.stream === control) startStream(); }, 2000);
}

function dispatch(block) {
  let event = 'message';
  let data = '';
  for (const line of block.split('\n')) {
    if (line.startsWith(':')) continue;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    const value = colon < 0 ? '' : line.slice(colon + 1).replace(/^ /, '');
    if (field === 'event') event = value;
    else if (field === 'data') data += (data ? '\n' : '') + value;
    else if (field === 'id') page.lastEventId = value;
  }
  if (!data) return;
  const body = JSON.parse(data);
  if (event === 'record') onRecord(body);
  else if (event === 'status') onStatus(body);
}

function onStatus(s) {
  const t = page.terminals.get(s.name);
  if (!t) return;
  Object.assign(t, s);
  replaceRow(s.name);
  renderSummary();
}

function renderSummary() {
  const states = {};
  for (const t of page.terminals.values()) states[t.state] = (states[t.state] || 0) + 1;
  $('summary').textContent = Object.entries(states).map(([s, n]) => n + ' ' + (STATE_TEXT[s] || s)).join(', ');
}

function onRecord(r, listOnly) {
  if (page.loading && !listOnly) page.loading.push(r);
  const t = page.terminals.get(r.terminal);
  if (t && !listOnly) {
    if (r.time && r.time.slice(0, 10) === localDateOf(t)) t.records_today = (t.records_today || 0) + 1;
    if (r.log === 'attendance' && Date.now() - Date.parse(r.utc) < 3600 * 1000 && t.punches_per_hour) {
      t.punches_per_hour[t.punches_per_hour.length - 1] += 1;
    }
    replaceRow(r.terminal).classList.add('fresh');
  }
  const shown = document.querySelector('#records tr[data-id="' + Number(r.id) + '"]');
  if (!shown && !page.loading && matches(r, page.filter) && !page.nextCursorMore) {
    $('records').tBodies[0].appendChild(recordRow(r, true));
  }
}

// Today in the terminal's zone, as its local times are written.
function localDateOf(t) {
  try {
    const parts = new Intl.DateTimeFormat('en-CA', { timeZone: t.time_zone, year: 'numeric', month: '2-digit',
      day: '2-digit' }).format(new Date());
    return parts;
  } catch (e) {
    return new Date().toISOString().slice(0, 10);
  }
}

// ---- records ----

function filterFromForm() {
  const f = {};
  if ($('f-terminal').value) f.terminal = $('f-terminal').value;
  if ($('f-log').value) f.log = $('f-log').value;
  // The browser's local time, sent with its offset.
  if ($('f-since').value) f.since = new Date($('f-since').value).toISOString();
  if ($('f-until').value) f.until = new Date($('f-until').value).toISOString();
  return f;
}

function matches(r, f) {
  if (f.terminal && r.terminal !== f.terminal) return false;
  if (f.log && r.log !== f.log) return false;
  if (f.since && !(r.utc >= f.since.replace(/\.\d+Z$/, 'Z'))) return false;
  if (f.until && !(r.utc < f.until.replace(/\.\d+Z$/, 'Z'))) return false;
  return true;
}

function query(f, cursor, limit) {
  const p = new URLSearchParams(f);
  if (cursor) p.set('cursor', cursor);
  p.set('limit', String(limit));
  return '/api/records?' + p.toString();
}

function recordRow(r, fresh) {
  const row = document.createElement('tr');
  row.dataset.id = r.id;
  if (fresh) row.className = 'fresh';
  cell(row, 'Id').textContent = r.id;
  cell(row, 'Terminal').textContent = r.terminal;
  cell(row, 'Log').textContent = r.log;
  cell(row, 'User').textContent = r.enroll;
  cell(row, 'Verify').textContent = r.verify;
  cell(row, 'Code').textContent = r.log === 'management' ? r.operation : r.attend;
  cell(row, 'Time').textContent = r.time;
  return row;
}

async function showRecords(more) {
  $('records-error').textContent = '';
  const filter = more ? page.filter : filterFromForm();
  const cursor = more ? page.nextCursor : null;
  // Live records that come while the page loads are kept, and shown after
  // it when they are newer than its last.
  page.loading = [];
  try {
    const body = await (await api(query(filter, cursor, 200))).json();
    const rows = body.records.map((r) => recordRow(r, false));
    const last = body.records.length ? body.records[body.records.length - 1].id : 0;
    if (more) $('records').tBodies[0].append(...rows); else $('records').tBodies[0].replaceChildren(...rows);
    page.filter = filter;
    page.nextCursor = body.next_cursor;
    page.nextCursorMore = body.more;
    $('more').hidden = !body.more;
    const waiting = page.loading;
    page.loading = null;
    for (const r of waiting) if (r.id > last) onRecord(r, true);
  } catch (e) {
    page.loading = null;
    if (e instanceof Unauthorized) return showLogin('The token is no longer accepted.');
    $('records-error').textContent = e.message;
  }
}

function csvField(v) {
  const s = v === undefined || v === null ? '' : String(v);
  return /[",\n\r]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}

const CSV_COLUMNS = ['id', 'terminal', 'log', 'enroll', 'verify', 'attend', 'manager', 'operation', 'time', 'utc',
  'collected'];

async function downloadCsv() {
  $('records-error').textContent = '';
  const f = filterFromForm();
  const lines = [CSV_COLUMNS.join(',')];
  let cursor = null;
  try {
    for (;;) {
      const body = await (await api(query(f, cursor, 1000))).json();
      for (const r of body.records) lines.push(CSV_COLUMNS.map((c) => csvField(r[c])).join(','));
      cursor = body.next_cursor;
      if (!body.more) break;
    }
  } catch (e) {
    if (e instanceof Unauthorized) return showLogin('The token is no longer accepted.');
    $('records-error').textContent = e.message;
    return;
  }
  const blob = new Blob([lines.join('\r\n') + '\r\n'], { type: 'text/csv' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = 'records.csv';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// ---- wiring ----

document.addEventListener('DOMContentLoaded', () => {
  $('login-form').addEventListener('submit', (e) => {
    e.preventDefault();
    sessionStorage.setItem(TOKEN_KEY, $('token').value.trim());
    openApp();
  });
  $('signout').addEventListener('click', () => showLogin(''));
  $('filters').addEventListener('submit', (e) => { e.preventDefault(); showRecords(false); });
  $('more').addEventListener('click', () => showRecords(true));
  $('csv').addEventListener('click', downloadCsv);
  if (token()) openApp(); else showLogin('');
});
