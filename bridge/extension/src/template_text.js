// The report template text as the designer edits it: one statement per line, a keyword and
// name=value attributes (control/report/README.md). Reading keeps every line as it was written;
// only the statements the designer changes are written again, attribute by attribute, so
// comments, blank lines, line ends, the order of statements and attributes the designer does
// not know come back byte for byte.

export const MM_PER_INCH = 25.4;
export const SCREEN_DPI = 96;  // the engine's zoom 1

const PAGE_SIZES = { A4: [210, 297], A5: [148, 210], B5: [176, 250], voucher: [241, 140] };
// Statements drawn on the page, with the attributes that place them.
export const ELEMENT_KEYWORDS = ['text', 'field', 'pagenumber', 'line', 'box', 'picture', 'grid'];

// Splits one statement into keyword and attributes; null for a line the engine would refuse
// (the designer leaves such a line as it is and the engine names it).
export function tokenize(text) {
  let i = 0;
  const isSpace = (c) => c === ' ' || c === '\t';
  const skip = () => { while (i < text.length && isSpace(text[i])) i += 1; };
  skip();
  const indent = text.slice(0, i);
  let start = i;
  while (i < text.length && !isSpace(text[i])) i += 1;
  const keyword = text.slice(start, i);
  const attributes = [];
  for (;;) {
    skip();
    if (i >= text.length) break;
    const leading = i;
    start = i;
    while (i < text.length && text[i] !== '=' && !isSpace(text[i])) i += 1;
    const name = text.slice(start, i);
    if (i >= text.length || text[i] !== '=' || !name) return null;
    i += 1;
    let value = '';
    let quoted = false;
    if (text[i] === '"') {
      quoted = true;
      i += 1;
      let closed = false;
      while (i < text.length) {
        const c = text[i++];
        if (c === '"') { closed = true; break; }
        if (c === '\\') {
          const e = text[i++];
          if (e === 'n') value += '\n';
          else if (e === '"' || e === '\\') value += e;
          else return null;
        } else {
          value += c;
        }
      }
      if (!closed || (i < text.length && !isSpace(text[i]))) return null;
    } else {
      start = i;
      while (i < text.length && !isSpace(text[i])) i += 1;
      value = text.slice(start, i);
      if (value.includes('"')) return null;
    }
    attributes.push({ name, value, quoted, raw: text.slice(leading, i) });
  }
  return { indent, keyword, attributes };
}

// A value as the template writes it: bare where the engine reads it back unchanged, else quoted.
export function formatValue(value, preferQuoted = false) {
  const text = String(value);
  if (!preferQuoted && text !== '' && !/[\s"]/.test(text)) return text;
  return `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n')}"`;
}

// Millimetres written with at most two decimals and no trailing zeros.
export function formatMm(value) {
  const rounded = Math.round(value * 100) / 100;
  return String(Object.is(rounded, -0) ? 0 : rounded);
}

class Statement {
  constructor(parsed) {
    this.indent = parsed.indent;
    this.keyword = parsed.keyword;
    this.attributes = parsed.attributes;
    this.changed = false;
  }

  has(name) { return this.attributes.some((a) => a.name === name); }
  get(name) { return this.attributes.find((a) => a.name === name)?.value; }
  number(name, fallback = undefined) {
    const v = this.get(name);
    if (v === undefined) return fallback;
    const n = Number(v);
    return v.trim() !== '' && Number.isFinite(n) ? n : fallback;
  }

  // Sets (or with undefined/null removes) one attribute; a new one goes to the end.
  set(name, value) {
    const index = this.attributes.findIndex((a) => a.name === name);
    if (value === undefined || value === null) {
      if (index >= 0) {
        this.attributes.splice(index, 1);
        this.changed = true;
      }
      return;
    }
    const text = String(value);
    if (index >= 0) {
      if (this.attributes[index].value === text) return;
      this.attributes[index] = { name, value: text, quoted: this.attributes[index].quoted, raw: null };
    } else {
      this.attributes.push({ name, value: text, quoted: false, raw: null });
    }
    this.changed = true;
  }

  write() {
    const parts = this.attributes.map((a) => (a.raw !== null ? a.raw.trimStart() : `${a.name}=${formatValue(a.value, a.quoted)}`));
    return [this.indent + this.keyword, ...parts].join(' ');
  }
}

// One line of the text: what was written, its line end, and the statement on it (null for a
// comment, a blank line or a line the designer cannot read).
class Line {
  constructor(text, eol) {
    this.text = text;
    this.eol = eol;
    const trimmed = text.trimStart();
    const parsed = trimmed === '' || trimmed.startsWith('#') ? null : tokenize(text);
    this.statement = parsed && parsed.keyword ? new Statement(parsed) : null;
  }

  write() {
    return (this.statement?.changed ? this.statement.write() : this.text) + this.eol;
  }
}

export class TemplateText {
  constructor(text) {
    const source = String(text);
    this.bom = source.startsWith('\uFEFF') ? '\uFEFF' : '';
    const body = source.slice(this.bom.length);
    this.lines = [];
    const pattern = /([^\n]*?)(\r?\n|$)/gy;
    for (let at = 0; at < body.length;) {
      pattern.lastIndex = at;
      const m = pattern.exec(body);
      this.lines.push(new Line(m[1], m[2]));
      at = pattern.lastIndex;
    }
  }

  toString() {
    return this.bom + this.lines.map((l) => l.write()).join('');
  }

  // The line end most of the text uses, for new lines.
  get eol() {
    return this.lines.some((l) => l.eol === '\r\n') ? '\r\n' : '\n';
  }

  statements() {
    return this.lines.filter((l) => l.statement).map((l) => l.statement);
  }

  // The page in mm: size and the printable area's top-left corner.
  page() {
    const page = this.statements().find((s) => s.keyword === 'page');
    let [width, height] = [210, 297];
    if (page) {
      [width, height] = PAGE_SIZES[page.get('size')] ?? [width, height];
      width = page.number('width', width);
      height = page.number('height', height);
      if (page.get('orientation') === 'landscape' && width < height) [width, height] = [height, width];
    }
    const margin = page?.number('margin', 10) ?? 10;
    return {
      width,
      height,
      left: page?.number('margin-left', margin) ?? margin,
      top: page?.number('margin-top', margin) ?? margin,
    };
  }

  // The drawn elements in the order written: { keyword, statement, lineIndex, columns (grid) }.
  elements() {
    const out = [];
    let grid = null;
    this.lines.forEach((line, lineIndex) => {
      const st = line.statement;
      if (!st) return;
      if (grid && st.keyword === 'column') {
        grid.columns.push({ statement: st, lineIndex });
      } else if (grid && st.keyword === 'end') {
        grid.endIndex = lineIndex;
        grid = null;
      } else if (ELEMENT_KEYWORDS.includes(st.keyword)) {
        const element = { keyword: st.keyword, statement: st, lineIndex };
        if (st.keyword === 'grid') {
          element.columns = [];
          grid = element;
        }
        out.push(element);
      }
    });
    return out;
  }

  // The text look in force at a line (font statements before it).
  fontAt(lineIndex) {
    const look = { family: '宋体', size: 10, bold: false, italic: false };  // the engine's defaults
    for (let i = 0; i < lineIndex; i += 1) {
      const st = this.lines[i].statement;
      if (st?.keyword !== 'font') continue;
      look.family = st.get('family') ?? look.family;
      look.size = st.number('size', look.size);
      if (st.has('bold')) look.bold = isYes(st.get('bold'));
      if (st.has('italic')) look.italic = isYes(st.get('italic'));
    }
    return look;
  }

  names() {
    return new Set(this.statements().map((s) => s.get('name')).filter((n) => n !== undefined));
  }

  insertLine(index, statementText) {
    const line = new Line(statementText, this.eol);
    // A text without a final line end keeps it that way: the new line takes one, the last keeps none.
    if (index >= this.lines.length && this.lines.length && this.lines.at(-1).eol === '') {
      this.lines.at(-1).eol = this.eol;
      line.eol = '';
    }
    this.lines.splice(index, 0, line);
    return line;
  }

  removeLines(first, count = 1) {
    const wasLast = first + count >= this.lines.length;
    const removed = this.lines.splice(first, count);
    if (wasLast && this.lines.length && removed.at(-1).eol === '') this.lines.at(-1).eol = '';
  }

  // Where a new element goes: pictures at the end (seals lie over the text), anything else
  // before the first picture, so that it is drawn under the seals.
  insertionIndex(keyword) {
    let index = this.lines.length;
    while (index > 0 && !this.lines[index - 1].statement) index -= 1;  // before trailing comments
    if (keyword === 'picture') return index;
    const firstPicture = this.lines.findIndex((l) => l.statement?.keyword === 'picture');
    return firstPicture >= 0 ? firstPicture : index;
  }
}

export function isYes(value) {
  return value === 'yes' || value === 'true' || value === '1';
}

// An element's rectangle in mm from the printable area's corner ({x, y, w, h}); a line's is
// spanned by its two ends (w and h may be negative), a grid's height follows its rows.
export function elementRect(element) {
  const st = element.statement;
  if (element.keyword === 'line') {
    const x1 = st.number('x1', 0), y1 = st.number('y1', 0);
    return { x: x1, y: y1, w: st.number('x2', 0) - x1, h: st.number('y2', 0) - y1 };
  }
  if (element.keyword === 'grid') {
    const h = st.number('header-height', 0) + st.number('rows', 1) * st.number('row-height', 0);
    return { x: st.number('x', 0), y: st.number('y', 0), w: st.number('w', 0), h };
  }
  return { x: st.number('x', 0), y: st.number('y', 0), w: st.number('w', 0), h: st.number('h', 0) };
}

// Writes a rectangle back in the element's own attributes.
export function setElementRect(element, rect) {
  const st = element.statement;
  if (element.keyword === 'line') {
    st.set('x1', formatMm(rect.x));
    st.set('y1', formatMm(rect.y));
    st.set('x2', formatMm(rect.x + rect.w));
    st.set('y2', formatMm(rect.y + rect.h));
    return;
  }
  st.set('x', formatMm(rect.x));
  st.set('y', formatMm(rect.y));
  st.set('w', formatMm(rect.w));
  if (element.keyword !== 'grid') st.set('h', formatMm(rect.h));
}
