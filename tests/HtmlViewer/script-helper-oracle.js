// The helper-call oracle.
//   node script-helper-oracle.js SEED COUNT
//     prints COUNT cases from a seeded generator, one JSON line each: {script, detail,
//     prevented, stopped, immediate, messages}. script holds helper functions and one
//     listener on the element with id "t" for the event "x", which calls the helpers
//     with the event first; detail is the event's number detail. Node runs the script
//     with a small document of its own, dispatches a fake event to the listener and
//     records what the listener did to the event: preventDefault, stopPropagation,
//     stopImmediatePropagation and the validity messages set on its target, in order.
//
// The helpers keep to what both sides share: numbers and strings compared with === and
// the relational operators, no || or && (whose values differ in the subset), no
// loose equality, no number texts.
'use strict';
const vm = require('vm');

function mulberry32(a) {
  return function () {
    a |= 0; a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function generate(seed, count) {
  const random = mulberry32(seed);
  const pick = (items) => items[Math.floor(random() * items.length)];
  const int = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
  const cases = [];
  for (let n = 0; n < count; ++n) {
    const helpers = [];
    let serial = 0;
    const eventName = pick(['e', 'event', 'evt']);
    // A helper that returns a value, and a call of it: [definition, call, kind]; the kind
    // says whether the value is a number or one of two strings.
    const valueHelper = (depth) => {
      const name = 'v' + (serial++);
      const k = int(0, 5), k2 = int(0, 5);
      const arg = () => (depth < 1 && random() < 0.2) ? valueHelper(depth + 1).call : String(int(-2, 6));
      const forms = [
        () => [`function ${name}(ev, a, b = ${k}) { return a * 2 + b; }`,
          pick([() => `${name}(${eventName}, ${arg()})`, () => `${name}(${eventName}, ${arg()}, ${arg()})`,
            () => `${name}(${eventName}, ${arg()}, undefined)`])(), 'number'],
        () => [`function ${name}(ev, ...xs) { return xs.length + xs[0]; }`,
          `${name}(${eventName}, ${Array.from({ length: int(1, 3) }, arg).join(', ')})`, 'number'],
        () => [`function ${name}(ev, [a, b]) { return a - b; }`, `${name}(${eventName}, [${arg()}, ${arg()}])`, 'number'],
        () => [`function ${name}(ev, {p, q: r = ${k}}) { return p + r; }`,
          pick([() => `${name}(${eventName}, {p: ${arg()}})`, () => `${name}(${eventName}, {p: ${arg()}, q: ${arg()}})`])(),
          'number'],
        () => [`function ${name}(ev, a) { const t = a + ${k}; let s = t; if (a > ${k2}) { s = t * 2; } return s; }`,
          `${name}(${eventName}, ${arg()})`, 'number'],
        // Strings only at the top, where the listener compares them with ===.
        () => depth > 0 ? [`function ${name}(ev, a) { return a * ${k}; }`, `${name}(${eventName}, ${arg()})`, 'number']
          : [`function ${name}(ev, a) { if (a > ${k}) { return 'big'; } else { return 'small'; } }`,
            `${name}(${eventName}, ${arg()})`, 'string'],
        () => [`function ${name}(ev, a) { if (a < ${k}) return 1; return a - ${k}; }`,
          `${name}(${eventName}, ${arg()})`, 'number'],
        () => [`function ${name}(ev, a) { const xs = [a, ${k}, ${k2}]; return xs.filter(x => x > 2).length; }`,
          `${name}(${eventName}, ${arg()})`, 'number'],
        () => [`const ${name} = (ev, a) => a + ev.detail;`, `${name}(${eventName}, ${arg()})`, 'number'],
        () => [`function ${name}(ev, a) { const [p, q = ${k}] = [a]; return p * q; }`,
          `${name}(${eventName}, ${arg()})`, 'number'],
        () => [`function ${name}(ev, a) { let m = a; m += ${k}; m++; return m; }`, `${name}(${eventName}, ${arg()})`,
          'number'],
        () => [`function ${name}(ev) { const o = {w: ${k}, z: ${k2}}; const {w, ...rest} = o; return w + rest.z; }`,
          `${name}(${eventName})`, 'number'],
        // A helper whose body calls another helper with its own event parameter.
        () => {
          if (depth > 0)
            return [`function ${name}(ev, a) { return a - ${k}; }`, `${name}(${eventName}, ${arg()})`, 'number'];
          const inner = valueHelper(1);
          const innerCall = inner.call.replace(new RegExp('^(v[0-9]+)\\(' + eventName + '\\b'), '$1(ev');
          return [`function ${name}(ev, a = ${k}) { return ${innerCall} + a; }`, `${name}(${eventName})`, 'number'];
        },
      ];
      const [definition, call, kind] = pick(forms)();
      helpers.push(definition);
      return { call, kind };
    };
    const effect = () => pick([
      () => `${eventName}.preventDefault();`,
      () => `${eventName}.stopPropagation();`,
      () => `${eventName}.stopImmediatePropagation();`,
      () => `${eventName}.target.setCustomValidity('m${int(0, 9)}');`,
      () => {
        const name = 'f' + (serial++);
        helpers.push(`function ${name}(ev) { ev.target.setCustomValidity('f${name}'); ev.preventDefault(); }`);
        return `${name}(${eventName});`;
      },
      () => {
        // An effect helper that hands the event on to another one.
        const name = 'c' + (serial++);
        const inner = 'f' + (serial++);
        helpers.push(`function ${inner}(ev) { ev.target.setCustomValidity('f${inner}'); }`);
        helpers.push(`function ${name}(ev) { ${inner}(ev); ev.stopPropagation(); }`);
        return `${name}(${eventName});`;
      },
      () => {
        const name = 'g' + (serial++);
        const k = int(0, 4);
        helpers.push(`function ${name}(ev, a = ${k}) { if (a > 2) { ev.target.setCustomValidity('big${name}'); } else { ev.stopPropagation(); } }`);
        return pick([`${name}(${eventName});`, `${name}(${eventName}, ${int(0, 5)});`]);
      },
    ])();
    const statements = [];
    for (let s = int(1, 3); s > 0; --s) {
      if (random() < 0.75) {
        const value = valueHelper(0);
        const test = value.kind === 'string' ? `${value.call} === 'big'`
          : `${value.call} ${pick(['>', '<', '>=', '<=', '===', '!=='])} ${int(-1, 8)}`;
        statements.push(random() < 0.5 ? `if (${test}) { ${effect()} } else { ${effect()} }` : `if (${test}) { ${effect()} }`);
      } else {
        statements.push(effect());
      }
    }
    const head = pick([`(${eventName}) => {`, `function (${eventName}) {`]);
    const script = helpers.join('\n') + `\ndocument.getElementById('t').addEventListener('x', ${head} ${statements.join(' ')} });\n`;
    cases.push({ script, detail: int(-3, 6) });
  }
  return cases;
}

function run(item) {
  const listeners = [];
  const target = {
    addEventListener(type, listener) { listeners.push({ type, listener }); },
  };
  const sandbox = { document: { getElementById: () => target } };
  vm.runInNewContext(item.script, sandbox, { timeout: 1000 });
  const outcome = { prevented: false, stopped: false, immediate: false, messages: [] };
  const event = {
    type: 'x', detail: item.detail, target: { setCustomValidity(message) { outcome.messages.push(message); } },
    preventDefault() { outcome.prevented = true; },
    stopPropagation() { outcome.stopped = true; },
    stopImmediatePropagation() { outcome.stopped = true; outcome.immediate = true; },
  };
  for (const { type, listener } of listeners)
    if (type === 'x')
      listener(event);
  return outcome;
}

const [seed, count] = process.argv.slice(2).map(Number);
for (const item of generate(seed, count))
  process.stdout.write(JSON.stringify(Object.assign(item, run(item))) + '\n');
