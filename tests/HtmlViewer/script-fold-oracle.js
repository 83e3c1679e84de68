// The array-method fold oracle.
//   node script-fold-oracle.js generate SEED COUNT
//     prints COUNT cases from a seeded generator, one JSON line each: {name, elements,
//     bindings, body}. elements is the local's list as the folds read it (for an object
//     rest "#zov-object-rest#" and then key and value texts); bindings maps the names the
//     element texts use to literal texts; body is one call on the local.
//   node script-fold-oracle.js check < LINES
//     reads the same lines with a "folded" text added and prints, per line, {ok,
//     original, folded}: the original call evaluated on the real array or object and the
//     folded text evaluated under the same bindings, with the folded value's type and
//     value. Booleans compare as truth values, since the folded || and && chains rely on
//     the subset's boolean operators.
'use strict';
const vm = require('vm');
const readline = require('readline');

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
  const literal = () => pick([() => String(int(-3, 9)), () => "'" + pick(['a', 'b', 'c', '']) + "'",
    () => pick(['true', 'false', 'null'])])();
  const valueCallback = (v, i) => {
    const body = pick([`${v} > ${int(-1, 5)}`, `${v} === ${literal()}`, `${v} !== ${literal()}`,
      `typeof ${v} === 'string'`, `${v} > 1 && ${v} < 7`, `${v} + ${i || 1} > 3`, `!${v}`]);
    if (random() < 0.3)
      return `function (${v}${i ? ', ' + i : ''}) { return ${body}; }`;
    return i ? `(${v}, ${i}) => ${body}` : pick([`${v} => ${body}`, `(${v}) => ${body}`]);
  };
  const reducer = () => {
    const body = pick(['a + x', 'a + x * 2', 'a > x ? a : x', "a + '-' + x", 'a + i', 'x']);
    const index = body.includes('i') ? ', i' : '';
    if (random() < 0.3)
      return `function (a, x${index}) { return ${body}; }`;
    return `(a, x${index}) => ${body}`;
  };
  const terminal = (v) => pick([() => '.length', () => `[${int(0, 5)}]`, () => `.at(${int(-5, 5)})`,
    () => pick(['.join()', ".join('-')", '.join(", ")']), () => `.${pick(['includes', 'indexOf', 'lastIndexOf'])}(${literal()})`,
    () => `.${pick(['some', 'every', 'find', 'findIndex'])}(${valueCallback(v, random() < 0.3 ? 'j' : '')})`,
    () => `.${pick(['reduce', 'reduceRight'])}(${reducer()}, ${literal()})`])();
  const steps = (v) => {
    let text = '', transforms = 0, slices = 0;
    const total = int(1, 4);
    for (let k = 0; k < total; ++k) {
      if ((transforms < 2 && (random() < 0.6 || slices === 2)) || (k === total - 1 && transforms === 0)) {
        if (transforms === 2)
          break;
        const name = pick(['map', 'filter']);
        const body = name === 'map' ? pick([`${v} * 2`, `${v} + 1`, `'<' + ${v} + '>'`, `${v} > 2`])
          : pick([`${v} > 1`, `${v} !== 'a'`, `${v}`, `${v} < 4`]);
        // The index joins a map's value by arithmetic and a filter's by &&: the subset's
        // && gives a boolean, which only a condition may rely on.
        const indexed = name === 'map' ? `(${v}, i) => (${body}) + i * 2` : `(${v}, i) => ${body} && i >= 0`;
        text += `.${name}(${random() < 0.3 ? indexed : `${v} => ${body}`})`;
        ++transforms;
      } else if (slices < 2) {
        text += pick([() => '.slice()', () => `.slice(${int(-6, 6)})`, () => `.slice(${int(-6, 6)}, ${int(-6, 6)})`])();
        ++slices;
      }
    }
    return transforms > 0 ? text : `.map(${v} => ${v})` + text;
  };
  const cases = [];
  for (let n = 0; n < count; ++n) {
    const bindings = {};
    const element = () => {
      if (random() < 0.3) {
        const name = pick(['b1', 'b2', 'b3']);
        bindings[name] = bindings[name] || String(int(0, 9));
        return name;
      }
      return pick([() => String(int(-3, 9)), () => "'" + pick(['a', 'b', 'x']) + "'"])();
    };
    const size = int(0, 5);
    const shape = random();
    if (shape < 0.35) {
      const elements = [];
      for (let k = 0; k < size; ++k)
        elements.push(element());
      cases.push({ name: 'xs', elements, bindings, body: 'xs' + steps('x') + terminal('y') });
    } else if (shape < 0.5) {
      const elements = ['#zov-object-rest#'];
      const keys = ['a', 'b', 'c', 'd', 'e'];
      for (let k = 0; k < size; ++k)
        elements.push(keys[k], element());
      const part = pick(['keys', 'values']);
      const short = pick(['.length', `[${int(0, 5)}]`, `.at(${int(-5, 5)})`, ".join('+')",
        part === 'keys' ? `.${pick(['includes', 'indexOf', 'lastIndexOf'])}('${pick(keys)}')`
          : `.${pick(['includes', 'indexOf', 'lastIndexOf'])}(${literal()})`]);
      const body = random() < 0.5 ? `Object.${part}(rest)${short}` : `Object.${part}(rest)${steps('v')}${terminal('w')}`;
      cases.push({ name: 'rest', elements, bindings, body });
    } else if (shape < 0.8) {
      const elements = [];
      for (let k = 0; k < size; ++k)
        elements.push(element());
      const method = pick(['some', 'every', 'find', 'findIndex', 'reduce', 'reduceRight', 'includes', 'indexOf',
        'lastIndexOf']);
      let call;
      if (method.startsWith('reduce'))
        call = `${reducer()}, ${literal()}`;
      else if (['includes', 'indexOf', 'lastIndexOf'].includes(method))
        call = literal();
      else
        call = valueCallback('x', random() < 0.3 ? 'i' : '');
      cases.push({ name: 'xs', elements, bindings, body: `xs.${method}(${call})` });
    } else {
      const elements = ['#zov-object-rest#'];
      const keys = ['a', 'b', 'c', 'd', 'e'];
      for (let k = 0; k < size; ++k)
        elements.push(keys[k], element());
      const part = pick(['keys', 'values']);
      const method = pick(['some', 'every', 'find', 'findIndex', 'reduce', 'reduceRight']);
      const call = method.startsWith('reduce') ? `${reducer()}, ${literal()}`
        : valueCallback(part === 'keys' ? 'k' : 'v', random() < 0.3 ? 'i' : '');
      cases.push({ name: 'rest', elements, bindings, body: `Object.${part}(rest).${method}(${call})` });
    }
  }
  return cases;
}

function evaluate(text, bindings, local) {
  const context = vm.createContext({});
  let prelude = '';
  for (const [name, value] of Object.entries(bindings))
    prelude += `var ${name} = ${value};`;
  if (local)
    prelude += `var ${local.name} = ${local.text};`;
  try {
    return { value: vm.runInContext(prelude + '(' + text + ')', context, { timeout: 1000 }) };
  } catch (error) {
    return { error: String(error) };
  }
}

function describe(result) {
  if (result.error !== undefined)
    return 'error: ' + result.error;
  return typeof result.value + ':' + JSON.stringify(result.value);
}

function same(original, folded) {
  if (original.error !== undefined || folded.error !== undefined)
    return false;
  const a = original.value, b = folded.value;
  if (typeof a === 'boolean' || typeof b === 'boolean')
    return !!a === !!b;
  return Object.is(a, b);
}

const mode = process.argv[2];
if (mode === 'generate') {
  for (const item of generate(Number(process.argv[3] || 1), Number(process.argv[4] || 200)))
    console.log(JSON.stringify(item));
} else if (mode === 'check') {
  const lines = readline.createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    if (!line.trim())
      return;
    const item = JSON.parse(line);
    let localText;
    if (item.elements[0] === '#zov-object-rest#') {
      const pairs = [];
      for (let k = 1; k + 1 < item.elements.length; k += 2)
        pairs.push(`${item.elements[k]}: (${item.elements[k + 1]})`);
      localText = '({' + pairs.join(', ') + '})';
    } else {
      localText = '[' + item.elements.map((e) => '(' + e + ')').join(', ') + ']';
    }
    const original = evaluate(item.body, item.bindings, { name: item.name, text: localText });
    const folded = evaluate(item.folded, item.bindings, null);
    console.log(JSON.stringify({ ok: same(original, folded), original: describe(original), folded: describe(folded),
      type: folded.error === undefined ? typeof folded.value : 'error', value: folded.value }));
  });
}
