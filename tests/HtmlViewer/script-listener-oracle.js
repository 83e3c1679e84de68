// Generates listener bodies from a seed and runs each with node as a function of its
// event inside a vm context with a timeout.
//   node script-listener-oracle.js SEED COUNT
//   node script-listener-oracle.js --one FILE TIMEOUT_MS
// The second form runs the one case of FILE ({body, type, detail, cancelable}) with the
// given timeout: a case that timed out at the generator's 50 ms may only have been slowed
// by a busy machine.
// One JSON line per case: {body, type, detail, cancelable, completion ("normal",
// "thrown" or "timeout"), thrown, prevented, stopped, immediate, validity, logs[,
// divergence]}; logs holds {k, v} per log(v) call in call order.
'use strict';
const vm = require('vm');

const seed = Number(process.argv[2] || 1);
const count = Number(process.argv[3] || 500);

function mulberry32(a) {
  return function () {
    a |= 0; a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const random = mulberry32(seed);
const pick = (items) => items[Math.floor(random() * items.length)];
const int = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));

// Names in scope while a body is generated: integers and strings.
let ints = [], strs = [];

function genInt(d) {
  if (d <= 0 || random() < 0.4)
    return pick([() => String(int(0, 9)), () => (ints.length ? pick(ints) : '1'), () => 'e.detail',
      () => (strs.length ? `${pick(strs)}.length` : '2')])();
  return pick([
    () => `${genInt(d - 1)} + ${genInt(d - 1)}`,
    () => `${genInt(d - 1)} - ${genInt(0)}`,
    () => `${genInt(0)} * ${genInt(0)}`,
    () => `(${genBool(d - 1)} ? ${genInt(d - 1)} : ${genInt(d - 1)})`,
    () => `[${genInt(d - 1)}, ${genInt(d - 1)}].length`,
    () => `new Set([${genInt(d - 1)}, ${genInt(d - 1)}]).size`,
  ])();
}
function genStr(d) {
  if (d <= 0 || random() < 0.4)
    return pick([() => pick(["'a'", "'bc'", "''", '"q r"']), () => (strs.length ? pick(strs) : "'z'"),
      () => 'e.type'])();
  return pick([
    () => `${genStr(d - 1)} + ${genStr(d - 1)}`,
    () => `${genStr(d - 1)} + (${genInt(d - 1)})`,
    () => `(${genBool(d - 1)} ? ${genStr(d - 1)} : ${genStr(d - 1)})`,
  ])();
}
function genBool(d) {
  if (d <= 0 || random() < 0.3)
    return pick(['true', 'false', 'e.bubbles', 'e.cancelable', 'e.isTrusted']);
  return pick([
    () => `!${genBool(d - 1)}`,
    () => `(${genBool(d - 1)} && ${genBool(d - 1)})`,
    () => `(${genBool(d - 1)} || ${genBool(d - 1)})`,
    () => `(${genInt(d - 1)} ${pick(['<', '<=', '>', '>=', '===', '!=='])} ${genInt(d - 1)})`,
    () => `(${genStr(d - 1)} ${pick(['===', '!=='])} ${genStr(d - 1)})`,
  ])();
}
const genLog = () => `log(${pick([genInt, genStr, genBool])(2)});`;

let serial = 0;
function genBlock(d, n) {
  const out = [];
  for (let i = 0; i < n; ++i) out.push(genStmt(d));
  return out.join(' ');
}
function genStmt(d) {
  const simple = [
    genLog, genLog,
    () => (ints.length ? `${pick(ints)} = ${genInt(2)};` : genLog()),
    () => (ints.length ? `${pick(ints)} += ${int(1, 5)};` : genLog()),
    () => (ints.length ? `${pick(ints)}++;` : genLog()),
    () => (strs.length ? `${pick(strs)} += ${genStr(1)};` : genLog()),
    () => 'e.preventDefault();',
    () => 'e.stopPropagation();',
    () => 'e.stopImmediatePropagation();',
    () => `e.target.setCustomValidity(${pick(["'Too short'", '"say \\"hi\\""', "''", "'x)y'"])});`,
    () => `e.target.setCustomValidity(${strs.length ? pick(strs) : "'m'"});`,
  ];
  if (d <= 0 || random() < 0.55) return pick(simple)();
  return pick([
    () => `if (${genBool(2)}) { ${genBlock(d - 1, int(1, 3))} } else { ${genBlock(d - 1, int(0, 2))} }`,
    () => `if (${genBool(1)}) { ${genBlock(d - 1, int(1, 2))} }`,
    () => {
      const v = `i${serial++}`;
      ints.push(v);
      const body = genBlock(d - 1, int(1, 3));
      ints.pop();
      return `for (let ${v} = 0; ${v} < ${int(0, 4)}; ${v}++) { ${body} }`;
    },
    () => {
      const v = `x${serial++}`;
      ints.push(v);
      const body = genBlock(d - 1, int(1, 2));
      ints.pop();
      return `for (const ${v} of [${genInt(1)}, ${genInt(1)}]) { ${body} }`;
    },
    () => `switch (${genInt(1)} % 3) { case 0: ${genBlock(d - 1, 1)} break; case 1: ${genBlock(d - 1, 1)} default: ${genBlock(d - 1, 1)} }`,
    () => `try { ${genBlock(d - 1, int(1, 2))} ${random() < 0.5 ? `throw ${genInt(1)};` : ''} } catch (err) { log(err); }`,
    () => `try { ${genBlock(d - 1, 1)} } finally { ${genBlock(d - 1, 1)} }`,
    () => `if (${genBool(1)}) { return; }`,
    () => (ints.length ? `while (${pick(ints)} < ${int(3, 12)}) { ${pick(ints)}++; ${genLog()} }` : genLog()),
  ])();
}

function genBody() {
  ints = []; strs = []; serial = 0;
  const decls = [];
  for (let i = 0; i < int(1, 3); ++i) { const n = `n${i}`; decls.push(`let ${n} = ${genInt(1)};`); ints.push(n); }
  if (random() < 0.6) { decls.push(`let s0 = ${genStr(1)};`); strs.push('s0'); }
  const body = decls.join(' ') + ' ' + genBlock(3, int(2, 6));
  return random() < 0.05 ? body + ` throw ${genStr(1)};` : body;
}

// Bodies where we differ from JavaScript on purpose; each must differ.
const divergent = [
  ['D13', () => "e.currentTarget.setCustomValidity('a'); e.target.setCustomValidity('b');"],
  ['D12', () => "const s = new Set(); s.add(1); log(s.size);"],
  ['D11', () => "let n = 0; while (true) { n++; if (n > 2) Break; } log(n);"],
  ['D5', () => "log(0 || 'x');"],
  ['D3', () => "log('' + 1 / 3);"],
  ['D7', () => "log('' + [1, 2]);"],
  ['D8', () => "log('\\u0041');"],
  ['D4', () => "log(true == 1);"],
];

function runCase(body, type, detail, cancelable, timeout) {
  const state = { prevented: false, stopped: false, immediate: false, validity: [], logs: [] };
  const target = { setCustomValidity: (m) => state.validity.push(String(m)) };
  context.ev = {
    type, detail: Number(detail), bubbles: true, cancelable, composed: false, isTrusted: true,
    preventDefault() { if (cancelable) state.prevented = true; },
    stopPropagation() { state.stopped = true; },
    stopImmediatePropagation() { state.immediate = true; state.stopped = true; },
    target, currentTarget: target,
  };
  context.log = (v) => state.logs.push({ k: v === null ? 'null' : typeof v, v: v === undefined ? null : v });
  let completion = 'normal', thrown = null;
  try {
    vm.runInContext(`(function (e) { ${body}\n})(ev)`, context, { timeout });
  } catch (error) {
    if (error && error.code === 'ERR_SCRIPT_EXECUTION_TIMEOUT') completion = 'timeout';
    else { completion = 'thrown'; thrown = String(error); }
  }
  // A run that timed out logged without end; its records say nothing.
  if (completion === 'timeout') { state.logs = []; state.validity = []; }
  return { body, type, detail, cancelable, completion, thrown, ...state };
}

function writeCase(line, divergence) {
  if (divergence) line.divergence = divergence;
  process.stdout.write(JSON.stringify(line) + '\n');
}

const context = vm.createContext({});
if (process.argv[2] === '--one') {
  const one = JSON.parse(require('fs').readFileSync(process.argv[3], 'utf8'));
  writeCase(runCase(one.body, one.type, one.detail, one.cancelable, Number(process.argv[4])));
  process.exit(0);
}
for (let i = 0; i < count; ++i) {
  let body, divergence;
  if (i % 20 === 19) {
    const row = divergent[(i / 20 | 0) % divergent.length];
    divergence = row[0];
    body = row[1]();
  } else {
    body = genBody();
  }
  const type = pick(['input', 'change', 'submit']);
  const detail = String(int(0, 9));
  const cancelable = random() < 0.7;
  writeCase(runCase(body, type, detail, cancelable, 50), divergence);
}
