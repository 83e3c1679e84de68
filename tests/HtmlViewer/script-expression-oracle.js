// Generates listener expressions from a seed and evaluates them with node.
//   node script-expression-oracle.js SEED COUNT
// One JSON line per case: {setup, expr, type, detail, kind, value[, divergence]}.
// kind is "number", "string", "boolean", "undefined", "null", "throws" or "other";
// divergence names the rule by which our evaluator gives another value on purpose.
'use strict';
const vm = require('vm');

const seed = Number(process.argv[2] || 1);
const count = Number(process.argv[3] || 1000);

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
const strLit = () => pick(["'a'", "'bc'", "''", "'x y'", '"q"', "'\\n'", "`t`", "'ab'"]);

// Integers: no division, so they print the same in both. Operators below the
// additive level come parenthesised, so a typed operand keeps its type.
function genInt(d) {
  if (d <= 0 || random() < 0.3)
    return pick([() => String(int(0, 9)), () => 'x', () => 'y', () => 'arr.length', () => 's.length',
      () => 'st.size', () => "mp.get('k')", () => 'e.detail', () => `arr[${int(0, 2)}]`, () => 'arr.at(-1)',
      () => 'event.detail'])();
  return pick([
    () => `${genInt(d - 1)} + ${genInt(d - 1)}`,
    () => `${genInt(d - 1)} - ${genInt(d - 1)}`,
    () => `${genInt(0)} * ${genInt(0)}`,
    () => `-${genInt(0)}`,
    () => `(${genInt(d - 1)})`,
    () => `(${genBool(d - 1)} ? ${genInt(d - 1)} : ${genInt(d - 1)})`,
    () => `new Set([${genInt(d - 1)}, ${genInt(d - 1)}]).size`,
    () => `[${genInt(d - 1)}, ${genInt(d - 1)}, ${genInt(d - 1)}].length`,
    () => `[${genInt(d - 1)}, ${genInt(d - 1)}][${int(0, 1)}]`,
    () => `Object.keys({a: ${genInt(d - 1)}, b: 1}).length`,
    () => `Array.from(${genStr(d - 1)}).length`,
    () => `({a: ${genInt(d - 1)}}).a`,
    () => `new Map([['k', ${genInt(d - 1)}]]).get('k')`,
    () => `(${genStr(d - 1)}).length`,
  ])();
}

function genNum(d) {
  if (d <= 0 || random() < 0.5)
    return genInt(d);
  return pick([
    () => `${genNum(d - 1)} / ${int(1, 7)}`,
    () => `${genNum(d - 1)} % ${int(1, 7)}`,
    () => `(${genNum(d - 1)}) * ${genInt(0)}`,
    () => `${genNum(d - 1)} + ${genNum(d - 1)}`,
  ])();
}

function genStr(d) {
  if (d <= 0 || random() < 0.3)
    return pick([strLit, () => 's', () => 't', () => 'e.type', () => 'event.type'])();
  return pick([
    () => `${genStr(d - 1)} + ${genStr(d - 1)}`,
    () => `${genStr(d - 1)} + (${genInt(d - 1)})`,
    () => `${genInt(0)} + ${genStr(d - 1)}`,
    () => `(${genBool(d - 1)} ? ${genStr(d - 1)} : ${genStr(d - 1)})`,
    () => `new Map([['k', ${genStr(d - 1)}]]).get('k')`,
    () => `[${genStr(d - 1)}, ${genStr(d - 1)}][1]`,
    () => `({a: ${genStr(d - 1)}}).a`,
    () => `new TypeError(${genStr(d - 1)}).message`,
    () => `new RangeError(${genStr(d - 1)}).name`,
    () => `'abc'[${int(0, 2)}]`,
    () => `Object.keys({${pick(['a', 'b'])}: 1})[0]`,
  ])();
}

function genBool(d) {
  if (d <= 0 || random() < 0.25)
    return pick([() => 'true', () => 'false', () => 'b', () => 'c', () => 'e.bubbles', () => 'e.cancelable'])();
  return pick([
    () => `!${genBool(d - 1)}`,
    () => `(${genBool(d - 1)} && ${genBool(d - 1)})`,
    () => `(${genBool(d - 1)} || ${genBool(d - 1)})`,
    () => `(${genNum(d - 1)} ${pick(['<', '<=', '>', '>='])} ${genNum(d - 1)})`,
    () => `(${genInt(d - 1)} ${pick(['===', '!==', '==', '!='])} ${genInt(d - 1)})`,
    () => `(${genStr(d - 1)} ${pick(['===', '!==', '==', '!=', '<', '>'])} ${genStr(d - 1)})`,
    () => `(${genBool(d - 1)}) ${pick(['===', '!=='])} ${genBool(0)}`,
    () => `(${genBool(d - 1)} ? ${genBool(d - 1)} : ${genBool(d - 1)})`,
    () => `st.has(${genInt(d - 1)})`,
    () => `new Set([${genInt(d - 1)}, ${genStr(d - 1)}]).has(${genInt(d - 1)})`,
    () => `mp.has(${genStr(d - 1)})`,
    () => `({a: 1}).hasOwnProperty(${genStr(d - 1)})`,
    () => `(u !== undefined && u.size > ${genInt(d - 1)})`,
    () => `(u === undefined || u.size > ${genInt(d - 1)})`,
    () => `nl === null`,
    () => `new TypeError('m') instanceof ${pick(['Error', 'TypeError', 'RangeError'])}`,
    () => `(${genBool(d - 1)})`,
  ])();
}

function genSetup() {
  const x = int(-5, 10), y = int(-3, 3);
  const s = pick(["'ab'", "''", "'hello'", "'x'"]), t = pick(["'xyz'", "'b'", "'10'"]);
  const parts = [
    `let x = ${x}`, `let y = ${y}`, `let s = ${s}`, `let t = ${t}`, `let b = ${pick(['true', 'false'])}`,
    `let c = ${pick(['true', 'false'])}`, `let arr = [${int(0, 5)}, ${int(0, 5)}, ${int(0, 5)}]`,
    `const st = new Set([${int(0, 3)}, ${int(0, 3)}])`, `const mp = new Map([['k', ${int(0, 9)}]])`, 'let u',
    'let nl = null',
  ];
  return parts.join('; ') + ';';
}

// Rows where the subset differs from JavaScript by design; each must differ.
const divergent = [
  ['D3', () => `'' + (0.1 + 0.2)`],
  ['D3', () => `'' + 1 / 3`],
  ['D4', () => `true == 1`],
  ['D4', () => `'' == 0`],
  ['D5', () => `0 || 'x'`],
  ['D5', () => `1 && (${genStr(1)})`],
  ['D7', () => `'' + [1, 2]`],
  ['D8', () => `'\\u0041'`],
  ['D8', () => '`${x}`'],
  ['UTF-16 half', () => `'\u{1F600}'[0]`],
];

const context = vm.createContext({});
for (let i = 0; i < count; ++i) {
  const setup = genSetup();
  let expr, divergence;
  if (i % 25 === 24) {
    const row = divergent[(i / 25 | 0) % divergent.length];
    divergence = row[0];
    expr = row[1]();
  } else {
    expr = pick([genInt, genNum, genStr, genBool])(int(1, 4));
  }
  const type = pick(['input', 'change', 'click']);
  const detail = String(int(0, 50));
  const code = `(function (event, e) { ${setup} return (${expr}); })(ev, ev)`;
  context.ev = { type, detail: Number(detail), bubbles: true, cancelable: false, composed: false, isTrusted: true };
  let kind, value;
  try {
    value = vm.runInContext(code, context, { timeout: 1000 });
    kind = value === null ? 'null' : typeof value;
    if (kind === 'number' && !Number.isFinite(value)) { kind = 'other'; value = String(value); }
    if (kind === 'object') { kind = 'other'; value = String(value); }
    // A lone surrogate has no UTF-8 form; name it instead.
    if (kind === 'string' && /[\ud800-\udfff]/.test(value) && !/^(?:[\ud800-\udbff][\udc00-\udfff]|[^\ud800-\udfff])*$/.test(value))
      value = 'lone surrogate ' + JSON.stringify(value);
  } catch (error) {
    kind = 'throws';
    value = String(error);
  }
  const line = { setup, expr, type, detail, kind, value: value === undefined ? null : value };
  if (divergence) line.divergence = divergence;
  process.stdout.write(JSON.stringify(line) + '\n');
}
