// The designer's side panel: the selected element's properties (its place and size, text or
// binding, look, and the grid's columns), or with nothing selected the page setup. Every change
// is one edit of the template text, taken by the editor's commit().
import { formatMm, isYes } from './template_text.js';

const FONT_FAMILIES = ['宋体', '黑体', '楷体', '仿宋', '微软雅黑'];
export const KEYWORD_NAMES = {
  text: '文字', field: '字段', pagenumber: '页码', line: '线', box: '框', picture: '图片', grid: '明细表格',
};

// What the panel works on: { panel (element), state, commit(), showError(text) }.
let ctx = null;

function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
    else if (name === 'checked' || name === 'value') node[name] = value;
    else node.setAttribute(name, value);
  }
  node.append(...children);
  return node;
}

// Sets one attribute of the selected statement from a control; empty removes it.
function setAttribute(st, name, value) {
  const text = value === undefined || value === null ? '' : String(value);
  if (name === 'name' && text !== st.get('name') && ctx.state.doc.names().has(text)) {
    ctx.showError(`名称 "${text}" 已被使用`);
    drawProperties(ctx);
    return;
  }
  st.set(name, text === '' ? undefined : text);
  ctx.commit();
}

// The controls of the side panel read `st` and write through `write` (default: into `st`).
function numberInput(st, name, { step = 0.5, min = 0, write = (n, v) => setAttribute(st, n, v) } = {}) {
  return el('input', {
    type: 'number', step: String(step), min: String(min), value: st.get(name) ?? '', 'data-attribute': name,
    onchange: (event) => {
      const v = event.target.value;
      write(name, v === '' ? '' : formatMm(Number(v)));
    },
  });
}

function textInput(st, name, multiline = false) {
  const attributes = {
    value: st.get(name) ?? '', 'data-attribute': name, onchange: (event) => setAttribute(st, name, event.target.value),
  };
  return multiline ? el('textarea', { ...attributes, rows: '2' }) : el('input', { type: 'text', ...attributes });
}

function selectInput(st, name, options, { blank = '（默认）', write = (n, v) => setAttribute(st, n, v) } = {}) {
  const current = st.get(name) ?? '';
  const list = current && !options.includes(current) ? [...options, current] : options;
  const select = el('select', { 'data-attribute': name, onchange: (event) => write(name, event.target.value) });
  if (blank !== null) select.append(el('option', { value: '' }, blank));
  for (const option of list) select.append(el('option', { value: option }, option));
  select.value = current;
  return select;
}

function checkbox(st, name, inherited) {
  return el('input', {
    type: 'checkbox', 'data-attribute': name, checked: st.has(name) ? isYes(st.get(name)) : inherited,
    onchange: (event) => setAttribute(st, name, event.target.checked ? 'yes' : inherited ? 'no' : ''),
  });
}

function row(label, control) {
  return el('div', { class: 'row' }, el('label', {}, label), control);
}

function geometry(element) {
  const st = element.statement;
  const names = element.keyword === 'line' ? ['x1', 'y1', 'x2', 'y2'] : element.keyword === 'grid' ? ['x', 'y', 'w'] : ['x', 'y', 'w', 'h'];
  return el('div', { class: 'quad' }, ...names.map((n) => el('div', {}, el('label', {}, `${n} (mm)`), numberInput(st, n))));
}

function lookRows(element) {
  const st = element.statement;
  const inherited = ctx.state.doc.fontAt(element.lineIndex);
  return [
    row('字体', selectInput(st, 'font', FONT_FAMILIES, { blank: `（${inherited.family}）` })),
    row('字号', numberInput(st, 'size', { step: 0.5, min: 1 })),
    row('粗体', checkbox(st, 'bold', inherited.bold)),
    row('斜体', checkbox(st, 'italic', inherited.italic)),
    row('颜色', textInput(st, 'color')),
    row('对齐', selectInput(st, 'align', ['left', 'center', 'right'])),
    row('垂直对齐', selectInput(st, 'valign', ['top', 'middle', 'bottom'])),
    row('自动换行', checkbox(st, 'wrap', false)),
  ];
}

function columnsTable(grid) {
  const fields = ctx.state.request.data_fields ?? [];
  const gridWidth = grid.statement.number('w', 0);
  const used = grid.columns.reduce((sum, c) => sum + c.statement.number('w', 0), 0);
  const body = el('tbody');
  // A column without a width takes the rest; it must stay last, so it gets its width when moved.
  const effectiveWidth = (c) => (c.statement.has('w') ? c.statement.get('w') : formatMm(Math.max(1, gridWidth - used)));
  const move = (index, delta) => {
    const target = index + delta;
    if (target < 0 || target >= grid.columns.length) return;
    for (const c of [grid.columns[index], grid.columns[target]]) {
      if (!c.statement.has('w')) c.statement.set('w', effectiveWidth(c));
    }
    const lines = grid.columns.map((c) => ctx.state.doc.lines[c.lineIndex]);
    [lines[index], lines[target]] = [lines[target], lines[index]];
    grid.columns.forEach((c, i) => { ctx.state.doc.lines[c.lineIndex] = lines[i]; });
    ctx.commit();
  };
  const remove = (index) => {
    if (grid.columns.length <= 1) return ctx.showError('表格至少要有一列');
    ctx.state.doc.removeLines(grid.columns[index].lineIndex);
    return ctx.commit();
  };
  grid.columns.forEach((c, index) => {
    const st = c.statement;
    body.append(el('tr', { 'data-column': String(index) },
      el('td', {}, textInput(st, 'title')),
      el('td', {}, selectInput(st, 'field', fields, { blank: null })),
      el('td', {}, numberInput(st, 'w')),
      el('td', {},
        el('button', { type: 'button', title: '上移', onclick: () => move(index, -1) }, '↑'),
        el('button', { type: 'button', title: '下移', onclick: () => move(index, 1) }, '↓'),
        el('button', { type: 'button', title: '删除列', onclick: () => remove(index) }, '✕'))));
  });
  const add = () => {
    const last = grid.columns.at(-1);
    // Before a last column that takes the rest, else at the end.
    const index = last && !last.statement.has('w') ? last.lineIndex : (last?.lineIndex ?? grid.lineIndex) + 1;
    const field = fields[0] ?? 'Field';
    ctx.state.doc.insertLine(index, `${last?.statement.indent ?? ''}column field=${field} title="新列" w=20`);
    ctx.commit();
  };
  return [
    el('h2', {}, '列'),
    el('table', {}, el('thead', {}, el('tr', {}, el('th', {}, '标题'), el('th', {}, '字段'), el('th', {}, '宽'), el('th', {}, ''))), body),
    el('div', {}, el('button', { type: 'button', id: 'add-column', onclick: add }, '＋列'),
      el('span', { class: 'hint' }, `  共 ${formatMm(gridWidth)} mm`)),
  ];
}

// The page setup (the page statement; made after the report line when the text has none).
function pageRows() {
  let st = ctx.state.doc.statements().find((s) => s.keyword === 'page');
  const pageStatement = () => {
    if (st) return st;
    const header = ctx.state.doc.lines.findIndex((l) => l.statement?.keyword === 'report');
    st = ctx.state.doc.insertLine(header + 1, 'page size=A4').statement;
    return st;
  };
  const shown = st ?? { get: () => undefined };
  const write = (name, value) => setAttribute(pageStatement(), name, value);
  const report = ctx.state.doc.statements().find((s) => s.keyword === 'report');
  return [
    el('h2', {}, '页面'),
    ...(report ? [row('标题', textInput(report, 'title'))] : []),
    row('纸张', selectInput(shown, 'size', ['A4', 'A5', 'B5', 'voucher'], { write })),
    row('方向', selectInput(shown, 'orientation', ['portrait', 'landscape'], { write })),
    row('页边距', numberInput(shown, 'margin', { write })),
    row('宽 (mm)', numberInput(shown, 'width', { write })),
    row('高 (mm)', numberInput(shown, 'height', { write })),
  ];
}

export function drawProperties(context) {
  ctx = context;
  const { panel } = ctx;
  panel.replaceChildren();
  const element = ctx.state.elements[ctx.state.selected];
  if (!element) {
    panel.dataset.keyword = 'page';
    panel.append(...pageRows(),
      el('p', { class: 'hint' }, '单击页面上的元素以编辑它的属性；Tab 依次选择元素。'));
    return;
  }
  const st = element.statement;
  panel.dataset.keyword = element.keyword;
  panel.append(el('h2', {}, `${KEYWORD_NAMES[element.keyword] ?? element.keyword}（第 ${element.lineIndex + 1} 行）`), geometry(element));
  switch (element.keyword) {
    case 'text':
      panel.append(row('文字', textInput(st, 'value', true)), ...lookRows(element), row('边框', checkbox(st, 'border', false)));
      break;
    case 'field': {
      const bindsSum = st.has('sum');
      panel.append(
        row(bindsSum ? '合计字段' : '字段', selectInput(st, bindsSum ? 'sum' : 'field', ctx.state.request.data_fields ?? [], { blank: null })),
        row('格式', selectInput(st, 'format', ['plain', 'money', 'upper-money'])),
        row('名称', textInput(st, 'name')), ...lookRows(element), row('边框', checkbox(st, 'border', false)));
      break;
    }
    case 'pagenumber':
      panel.append(row('文字', textInput(st, 'value')), ...lookRows(element));
      break;
    case 'picture':
      panel.append(row('图片名', textInput(st, 'name')),
        el('p', { class: 'hint' }, '图片名是印章编号，签章时印章图片放在这里。'));
      break;
    case 'box':
      panel.append(row('线宽', numberInput(st, 'width', { step: 0.05 })), row('填充', textInput(st, 'fill')), row('名称', textInput(st, 'name')));
      break;
    case 'line':
      panel.append(row('线宽', numberInput(st, 'width', { step: 0.05 })), row('虚线', checkbox(st, 'dash', false)));
      break;
    case 'grid':
      panel.append(row('表头高', numberInput(st, 'header-height')), row('行高', numberInput(st, 'row-height')),
        row('每页行数', numberInput(st, 'rows', { step: 1, min: 1 })), row('线宽', numberInput(st, 'width', { step: 0.05 })),
        ...lookRows(element), ...columnsTable(element));
      break;
    default:
      break;
  }
}
