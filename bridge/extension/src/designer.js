// The template designer window: edits a report template's text while showing the page as the
// engine draws it. The host draws the edited page whenever the text changes (dialog_render,
// answered with a PNG or the engine's error); the boxes are outlined over that picture and are
// selected, moved and resized with the mouse or the keyboard. Closing hands the edited text back
// to the control (which asks whether to keep it); the window itself asks nothing.
import {
  MM_PER_INCH, SCREEN_DPI, TemplateText, elementRect, formatMm, setElementRect,
} from './template_text.js';
import { KEYWORD_NAMES, drawProperties } from './designer_panel.js';

const api = globalThis.browser ?? globalThis.chrome;
const dialogKey = new URLSearchParams(location.search).get('dialog');
const $ = (id) => document.getElementById(id);

const ZOOMS = [0.5, 0.67, 0.75, 0.9, 1, 1.25, 1.5, 2, 3];
const SNAP_MM = 0.5;       // mouse moves and arrow keys
const BIG_STEP_MM = 5;     // with Shift
const FINE_SNAP_MM = 0.1;  // mouse with Alt
const RENDER_DELAY_MS = 250;

const state = {
  request: null,
  history: [],    // texts, oldest first
  at: 0,          // the text shown is history[at]
  doc: null,      // TemplateText of history[at], edited in place during a drag
  elements: [],
  selected: -1,   // the element the side panel shows
  also: new Set(),  // further elements selected with Shift, moved and deleted with it
  dirty: false,
  zoom: 1,
  answered: false,
};

// ---- talking to the worker ----

function send(message) {
  return api.runtime.sendMessage({ ...message, dialog: dialogKey });
}

function answer() {
  if (state.answered) return;
  state.answered = true;
  for (const control of document.querySelectorAll('button, input, select, textarea')) control.disabled = true;
  send({ type: 'dialog_answer', answer: { text: currentText(), dirty: state.dirty } });
}

// ---- the text and its history ----

function currentText() {
  return state.history[state.at];
}

function load(text) {
  state.doc = new TemplateText(text);
  const count = state.elements.length;
  state.elements = state.doc.elements();
  // Indices only hold while the elements stay the same ones.
  if (state.elements.length !== count) state.also.clear();
  if (state.selected >= state.elements.length) state.selected = state.elements.length - 1;
}

// Every selected element's index.
function selection() {
  return state.selected < 0 ? [] : [state.selected, ...state.also];
}

function selectOnly(index) {
  state.selected = index;
  state.also.clear();
}

// Shift+click: adds an element to the selection, or takes a selected one out of it.
function toggleSelected(index) {
  if (state.selected < 0) {
    state.selected = index;
  } else if (index === state.selected) {
    const [next] = state.also;
    state.also.delete(next);
    state.selected = next ?? -1;
  } else if (state.also.has(index)) {
    state.also.delete(index);
  } else {
    state.also.add(state.selected);
    state.selected = index;
  }
}

// Takes the edited document as the new state: one undo step, a redraw by the engine.
function commit(selectIndex = state.selected) {
  const text = state.doc.toString();
  if (text !== currentText()) {
    state.history = state.history.slice(0, state.at + 1);
    state.history.push(text);
    state.at += 1;
    state.dirty = true;
    // The worker keeps the latest state, so that closing the window hands it back too.
    send({ type: 'dialog_state', answer: { text, dirty: true } }).catch(() => {});
  }
  state.selected = selectIndex;
  load(currentText());
  refresh();
  scheduleRender();
}

function undo() {
  if (state.at === 0) return;
  state.at -= 1;
  afterHistoryMove();
}

function redo() {
  if (state.at + 1 >= state.history.length) return;
  state.at += 1;
  afterHistoryMove();
}

function afterHistoryMove() {
  state.also.clear();
  load(currentText());
  send({ type: 'dialog_state', answer: { text: currentText(), dirty: state.dirty } }).catch(() => {});
  refresh();
  scheduleRender();
}

// ---- the page picture ----

let renderTimer = null;
let renderSeq = 0;

function scheduleRender(delay = RENDER_DELAY_MS) {
  clearTimeout(renderTimer);
  $('page-picture').classList.add('stale');
  document.body.dataset.rendered = 'false';
  renderTimer = setTimeout(render, delay);
}

async function render() {
  const seq = ++renderSeq;
  const text = currentText();
  const started = performance.now();
  let reply;
  try {
    reply = await send({ type: 'dialog_render', template: text, zoom: state.zoom });
  } catch (error) {
    reply = { error: String(error?.message ?? error) };
  }
  if (seq !== renderSeq) return;  // a newer text is being drawn
  const errorLine = $('error-line');
  if (reply?.png) {
    const img = $('page-picture');
    await new Promise((resolve) => {
      img.onload = resolve;
      img.onerror = resolve;
      img.src = `data:image/png;base64,${reply.png}`;
    });
    if (seq !== renderSeq) return;
    img.classList.remove('stale');
    document.body.dataset.renderMs = String(Math.round(performance.now() - started));  // request to picture shown
    errorLine.hidden = true;
    errorLine.textContent = '';
  } else {
    errorLine.hidden = false;
    errorLine.textContent = `模板有误，无法显示：${reply?.error ?? '没有回答'}`;
  }
  document.body.dataset.rendered = 'true';
}

// ---- geometry ----

function pxPerMm() {
  return (state.zoom * SCREEN_DPI) / MM_PER_INCH;
}

function layoutSheet() {
  const k = pxPerMm();
  const page = state.doc.page();
  const sheet = $('sheet');
  sheet.style.width = `${page.width * k}px`;
  sheet.style.height = `${page.height * k}px`;
  const img = $('page-picture');
  img.style.width = sheet.style.width;
  img.style.height = sheet.style.height;
  const printable = $('printable');
  printable.style.left = `${page.left * k}px`;
  printable.style.top = `${page.top * k}px`;
  printable.style.fontSize = `${Math.min(11, Math.max(8, 3.2 * k))}px`;  // the outlines' labels
  $('zoom-label').textContent = `${Math.round(state.zoom * 100)}%`;
  document.body.dataset.zoom = String(state.zoom);
}

function handlesOf(element) {
  if (element.keyword === 'line') return ['p1', 'p2'];
  // A grid's right edge and the boundaries between its columns.
  if (element.keyword === 'grid') return ['e', ...element.columns.slice(0, -1).map((c, i) => `col-${i}`)];
  return ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
}

// Where a handle sits, as fractions of the rectangle (a line's ends at its own corners).
const HANDLE_AT = {
  nw: [0, 0], n: [0.5, 0], ne: [1, 0], e: [1, 0.5], se: [1, 1], s: [0.5, 1], sw: [0, 1], w: [0, 0.5],
  p1: [0, 0], p2: [1, 1],
};

function placeOutline(node, element) {
  const k = pxPerMm();
  const r = elementRect(element);
  const left = Math.min(r.x, r.x + r.w) * k;
  const top = Math.min(r.y, r.y + r.h) * k;
  const minSize = element.keyword === 'line' ? 6 : 2;
  const width = Math.max(Math.abs(r.w) * k, minSize);
  const height = Math.max(Math.abs(r.h) * k, minSize);
  node.style.left = `${left - (width === minSize ? minSize / 2 : 0)}px`;
  node.style.top = `${top - (height === minSize ? minSize / 2 : 0)}px`;
  node.style.width = `${width}px`;
  node.style.height = `${height}px`;
  for (const handle of node.querySelectorAll('.handle')) {
    if (handle.dataset.handle.startsWith('col-')) {
      const i = Number(handle.dataset.handle.slice(4));
      const right = element.columns.slice(0, i + 1).reduce((sum, c) => sum + c.statement.number('w', 0), 0);
      handle.style.left = `${r.w > 0 ? (right / r.w) * 100 : 0}%`;
      handle.style.top = `${(element.statement.number('header-height', 0) / 2 / (r.h || 1)) * 100}%`;
      continue;
    }
    let [fx, fy] = HANDLE_AT[handle.dataset.handle];
    if (element.keyword === 'line') {
      // A line's ends: (x1, y1) and (x2, y2), wherever they lie in its box.
      const end = handle.dataset.handle === 'p1' ? { x: r.x, y: r.y } : { x: r.x + r.w, y: r.y + r.h };
      fx = r.w === 0 ? 0.5 : (end.x - Math.min(r.x, r.x + r.w)) / Math.abs(r.w);
      fy = r.h === 0 ? 0.5 : (end.y - Math.min(r.y, r.y + r.h)) / Math.abs(r.h);
    }
    handle.style.left = `${fx * 100}%`;
    handle.style.top = `${fy * 100}%`;
  }
  const tag = node.querySelector('.tag');
  if (tag) tag.textContent = `${label(element)}  ${formatMm(r.x)}, ${formatMm(r.y)}  ${formatMm(r.w)}×${formatMm(r.h)} mm`;
}

function label(element) {
  const st = element.statement;
  const detail = st.get('name') ?? st.get('field') ?? st.get('sum') ?? st.get('value') ?? '';
  return `${KEYWORD_NAMES[element.keyword] ?? element.keyword}${detail ? ` ${detail.replace(/\n/g, ' ')}` : ''}`;
}

// Outlines of every element, smaller ones on top so that a field inside a box can be picked.
function drawOutlines() {
  const printable = $('printable');
  printable.replaceChildren();
  const areas = state.elements.map((e) => {
    const r = elementRect(e);
    return Math.abs(r.w * r.h);
  });
  const byArea = [...areas.keys()].sort((a, b) => areas[b] - areas[a]);
  state.elements.forEach((element, index) => {
    const node = document.createElement('div');
    node.className = `outline ${element.keyword}`;
    node.dataset.index = String(index);
    node.dataset.keyword = element.keyword;
    node.title = label(element);
    node.style.zIndex = String(1 + byArea.indexOf(index));
    if (element.keyword === 'field' || element.keyword === 'picture') {
      // Fields and seal pictures are empty on the designer's page: the outline names them.
      const st = element.statement;
      const binding = document.createElement('span');
      binding.className = 'binding';
      binding.textContent = element.keyword === 'picture' ? `图片 ${st.get('name') ?? ''}`
        : st.has('sum') ? `Σ${st.get('sum')}` : `[${st.get('field') ?? ''}]`;
      node.append(binding);
    }
    if (state.also.has(index)) node.classList.add('grouped');
    if (index === state.selected) {
      node.classList.add('selected');
      node.style.zIndex = String(areas.length + 2);
      const tag = document.createElement('span');
      tag.className = 'tag';
      node.append(tag);
      for (const name of handlesOf(element)) {
        const handle = document.createElement('div');
        handle.className = 'handle';
        handle.dataset.handle = name;
        handle.style.cursor = name === 'p1' || name === 'p2' ? 'crosshair' : name.startsWith('col-') ? 'col-resize' : `${name}-resize`;
        node.append(handle);
      }
    }
    placeOutline(node, element);
    node.addEventListener('pointerdown', (event) => startDrag(event, index));
    printable.append(node);
  });
}

function refresh() {
  layoutSheet();
  drawOutlines();
  drawProperties({ panel: $('properties'), state, commit, showError });
  $('undo').disabled = state.at === 0;
  $('redo').disabled = state.at + 1 >= state.history.length;
  $('delete').disabled = state.selected < 0;
  const element = state.elements[state.selected];
  $('status').textContent = element
    ? `${label(element)} — 第 ${element.lineIndex + 1} 行`
    : `${state.elements.length} 个元素。单击选择，拖动移动，方向键移动 ${SNAP_MM} mm（Shift ${BIG_STEP_MM} mm，Ctrl 改变大小）`;
}

// ---- mouse ----

let drag = null;

function snap(mm, fine) {
  const step = fine ? FINE_SNAP_MM : SNAP_MM;
  return Math.round(mm / step) * step;
}

// The rectangle after moving `handle` by (dx, dy) mm from `from`.
function dragged(from, handle, dx, dy, keyword) {
  const r = { ...from };
  if (handle === 'move') {
    // Everything stays on the printable area: a line's both ends.
    r.x = Math.max(-Math.min(0, from.w), from.x + dx);
    r.y = Math.max(-Math.min(0, from.h), from.y + dy);
    if (keyword !== 'line') [r.x, r.y] = [Math.max(0, r.x), Math.max(0, r.y)];
    return r;
  }
  if (handle === 'p1') {
    const x2 = from.x + from.w, y2 = from.y + from.h;
    r.x = Math.max(0, from.x + dx);
    r.y = Math.max(0, from.y + dy);
    r.w = x2 - r.x;
    r.h = y2 - r.y;
    return r;
  }
  if (handle === 'p2') {
    r.w = Math.max(-from.x, from.w + dx);
    r.h = Math.max(-from.y, from.h + dy);
    return r;
  }
  const min = 1;
  if (handle.includes('e')) r.w = Math.max(min, from.w + dx);
  if (handle.includes('s')) r.h = Math.max(min, from.h + dy);
  if (handle.includes('w')) {
    const right = from.x + from.w;
    r.x = Math.min(Math.max(0, from.x + dx), right - min);
    r.w = right - r.x;
  }
  if (handle.includes('n')) {
    const bottom = from.y + from.h;
    r.y = Math.min(Math.max(0, from.y + dy), bottom - min);
    r.h = bottom - r.y;
  }
  return r;
}

// A second press on the same box soon after the first: its outline was drawn anew in between,
// so the browser's own dblclick does not come.
let lastPress = { index: -1, time: 0, x: 0, y: 0 };
const DOUBLE_CLICK_MS = 450;

// Double-click goes to what the box shows: its text, its binding or its picture name.
function focusMainProperty() {
  const control = $('properties').querySelector(
    '[data-attribute="value"], [data-attribute="field"], [data-attribute="sum"], [data-attribute="name"]');
  control?.focus();
  control?.select?.();
}

function startDrag(event, index) {
  if (event.button !== 0) return;
  event.preventDefault();
  event.stopPropagation();
  const onHandle = event.target.classList.contains('handle');
  const double = !event.shiftKey && !onHandle && lastPress.index === index
    && event.timeStamp - lastPress.time < DOUBLE_CLICK_MS
    && Math.hypot(event.clientX - lastPress.x, event.clientY - lastPress.y) < 4;
  lastPress = { index: onHandle || event.shiftKey ? -1 : index, time: event.timeStamp, x: event.clientX, y: event.clientY };
  if (double) {
    focusMainProperty();
    return;
  }
  $('canvas-scroll').focus({ preventScroll: true });
  if (event.shiftKey) {
    toggleSelected(index);
    refresh();
    if (!selection().includes(index)) return;
  } else if (!selection().includes(index)) {
    selectOnly(index);
    refresh();
  }
  const handle = onHandle ? event.target.dataset.handle : 'move';
  const node = $('printable').querySelector(`.outline[data-index="${index}"]`);
  const element = state.elements[index];
  // A move takes the whole selection along; a handle changes its own element only.
  const moving = (handle === 'move' ? selection() : [index]).map((i) => ({
    element: state.elements[i], node: $('printable').querySelector(`.outline[data-index="${i}"]`), from: elementRect(state.elements[i]),
  }));
  drag = { index, handle, node, element, moving, x0: event.clientX, y0: event.clientY, from: elementRect(element), moved: false };
  node.setPointerCapture(event.pointerId);
  node.addEventListener('pointermove', onDragMove);
  node.addEventListener('pointerup', onDragEnd, { once: true });
  node.addEventListener('pointercancel', onDragEnd, { once: true });
}

function onDragMove(event) {
  if (!drag) return;
  const k = pxPerMm();
  const dx = snap((event.clientX - drag.x0) / k, event.altKey);
  const dy = snap((event.clientY - drag.y0) / k, event.altKey);
  if (!drag.moved && dx === 0 && dy === 0) return;
  drag.moved = true;
  if (drag.handle === 'move') {
    moveAll(drag.moving, dx, dy);
  } else if (drag.handle.startsWith('col-')) {
    resizeColumn(drag, Number(drag.handle.slice(4)), dx);
    placeOutline(drag.node, drag.element);
  } else {
    setElementRect(drag.element, dragged(drag.from, drag.handle, dx, dy, drag.element.keyword));
    placeOutline(drag.node, drag.element);
  }
  $('page-picture').classList.add('stale');
}

function onDragEnd() {
  if (!drag) return;
  const { node, moved } = drag;
  node.removeEventListener('pointermove', onDragMove);
  drag = null;
  if (moved) commit();
}

// Moves the boundary after column i of the dragged grid by dx mm: that column grows, the next
// one shrinks (or, when it is the last one without a width, takes what is left).
function resizeColumn(dragging, i, dx) {
  const columns = dragging.element.columns;
  dragging.columnWidths ??= columns.map((c) => c.statement.number('w', 0));
  const widths = dragging.columnWidths;
  const next = columns[i + 1];
  const gridWidth = dragging.element.statement.number('w', 0);
  const room = next.statement.has('w') ? widths[i + 1] : gridWidth - widths.reduce((a, b) => a + b, 0);
  const d = Math.min(Math.max(dx, 1 - widths[i]), room - 1);
  columns[i].statement.set('w', formatMm(widths[i] + d));
  if (next.statement.has('w')) next.statement.set('w', formatMm(widths[i + 1] - d));
}

// Moves elements together by (dx, dy) mm, no further than keeps all of them on the page.
function moveAll(moving, dx, dy) {
  const lowest = (rect, axis, size) => Math.min(rect[axis], rect[axis] + rect[size]);
  const mx = Math.max(dx, ...moving.map(({ from }) => -lowest(from, 'x', 'w')));
  const my = Math.max(dy, ...moving.map(({ from }) => -lowest(from, 'y', 'h')));
  for (const { element, node, from } of moving) {
    setElementRect(element, { ...from, x: from.x + mx, y: from.y + my });
    if (node) placeOutline(node, element);
  }
}

// ---- keyboard ----

function moveSelected(dx, dy, resize) {
  const element = state.elements[state.selected];
  if (!element) return;
  if (resize) {
    const handle = element.keyword === 'line' ? 'p2' : element.keyword === 'grid' ? 'e' : 'se';
    setElementRect(element, dragged(elementRect(element), handle, dx, element.keyword === 'grid' ? 0 : dy, element.keyword));
  } else {
    moveAll(selection().map((i) => ({ element: state.elements[i], from: elementRect(state.elements[i]) })), dx, dy);
  }
  commit();
}

function deleteSelected() {
  const chosen = selection().map((i) => state.elements[i]).sort((a, b) => b.lineIndex - a.lineIndex);
  if (!chosen.length) return;
  for (const element of chosen) {
    const last = element.keyword === 'grid' ? (element.endIndex ?? element.lineIndex) : element.lineIndex;
    state.doc.removeLines(element.lineIndex, last - element.lineIndex + 1);
  }
  const next = Math.min(...selection());
  state.also.clear();
  commit(Math.min(next, state.doc.elements().length - 1));
}

// Copies within the window: the statement's text, pasted 5 mm lower and to the right, with a
// fresh name where it had one (names are unique in a template). The grid is one per template.
let copied = null;

function copySelected() {
  const element = state.elements[state.selected];
  if (element && element.keyword !== 'grid') copied = { keyword: element.keyword, text: element.statement.write().trim() };
}

function paste() {
  if (!copied) return;
  const line = state.doc.insertLine(state.doc.insertionIndex(copied.keyword), copied.text);
  const element = state.doc.elements().find((e) => e.statement === line.statement);
  const r = elementRect(element);
  setElementRect(element, { ...r, x: r.x + BIG_STEP_MM, y: r.y + BIG_STEP_MM });
  const name = line.statement.get('name');
  if (name !== undefined) {
    line.statement.set('name', undefined);
    line.statement.set('name', freeName(`${name}_`));
  }
  copied.text = line.statement.write().trim();  // the next paste lands further on
  commit(state.doc.elements().findIndex((e) => e.statement === line.statement));
}

function editing(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

document.addEventListener('keydown', (event) => {
  if (state.answered) return;
  const ctrl = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (ctrl && (key === 'z' || key === 'y') && !editing(event.target)) {
    event.preventDefault();
    if (key === 'y' || event.shiftKey) redo();
    else undo();
    return;
  }
  if (editing(event.target)) return;
  if (ctrl && (key === 'c' || key === 'v' || key === 'd')) {
    event.preventDefault();
    if (key !== 'v') copySelected();
    if (key !== 'c') paste();
    return;
  }
  const step = event.shiftKey ? BIG_STEP_MM : SNAP_MM;
  const arrows = { arrowleft: [-step, 0], arrowright: [step, 0], arrowup: [0, -step], arrowdown: [0, step] };
  if (arrows[key] && state.selected >= 0) {
    event.preventDefault();
    moveSelected(...arrows[key], ctrl);
  } else if ((key === 'delete' || key === 'backspace') && state.selected >= 0) {
    event.preventDefault();
    deleteSelected();
  } else if (key === 'tab' && state.elements.length && event.target === $('canvas-scroll')) {
    event.preventDefault();
    const n = state.elements.length;
    selectOnly(((state.selected < 0 ? (event.shiftKey ? 0 : -1) : state.selected) + (event.shiftKey ? -1 : 1) + n) % n);
    refresh();
  } else if (key === 'escape') {
    selectOnly(-1);
    refresh();
  }
});

// ---- adding elements ----

function freeName(prefix) {
  const names = state.doc.names();
  for (let n = 1; ; n += 1) if (!names.has(`${prefix}${n}`)) return `${prefix}${n}`;
}

function addElement(keyword) {
  // In the middle of what is in view of the printable area.
  const k = pxPerMm();
  const page = state.doc.page();
  const printable = $('printable').getBoundingClientRect();
  const view = $('canvas-scroll').getBoundingClientRect();
  const widthMm = page.width - 2 * page.left, heightMm = page.height - 2 * page.top;
  const clampMm = (v, max) => Math.min(Math.max(0, v), Math.max(0, max));
  const x = snap(clampMm(((view.left + view.right) / 2 - printable.left) / k - 20, widthMm - 40), false);
  const y = snap(clampMm(((view.top + view.bottom) / 2 - printable.top) / k - 5, heightMm - 10), false);
  const fields = state.request.data_fields ?? [];
  const bound = new Set(state.doc.statements().map((s) => s.get('field')));
  const at = `x=${formatMm(x)} y=${formatMm(y)}`;
  const statements = {
    text: `text ${at} w=30 h=7 value="文字"`,
    field: `field ${at} w=40 h=7 field=${fields.find((f) => !bound.has(f)) ?? fields[0] ?? 'm_Field'}`,
    picture: `picture name=${freeName('stamp')} ${at} w=40 h=40`,
    line: `line x1=${formatMm(x)} y1=${formatMm(y)} x2=${formatMm(x + 40)} y2=${formatMm(y)}`,
    box: `box ${at} w=40 h=20`,
  };
  const index = state.doc.insertionIndex(keyword);
  const line = state.doc.insertLine(index, statements[keyword]);
  commit(state.doc.elements().findIndex((e) => e.statement === line.statement));
}

function showError(text) {
  const line = $('error-line');
  line.hidden = false;
  line.textContent = text;
}

// ---- start ----

let zoomChosen = false;  // by the person; until then the page fits the window's width

function setZoom(zoom) {
  zoomChosen = true;
  state.zoom = zoom;
  refresh();
  scheduleRender(0);
}

function fitZoom() {
  const available = $('canvas-scroll').clientWidth - 40;
  const k = SCREEN_DPI / MM_PER_INCH;
  const fitting = ZOOMS.filter((z) => state.doc.page().width * k * z <= available);
  return fitting.length ? fitting.at(-1) : ZOOMS[0];
}

function start(request) {
  state.request = request;
  const text = typeof request.template === 'string' ? request.template : '';
  state.history = [text];
  state.at = 0;
  load(text);
  const caption = String(request.caption ?? '模板设计');
  document.title = caption;
  $('caption').textContent = caption;
  for (const button of document.querySelectorAll('[data-add]')) button.addEventListener('click', () => addElement(button.dataset.add));
  $('delete').addEventListener('click', deleteSelected);
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  $('zoom-in').addEventListener('click', () => setZoom(ZOOMS.find((z) => z > state.zoom) ?? state.zoom));
  $('zoom-out').addEventListener('click', () => setZoom([...ZOOMS].reverse().find((z) => z < state.zoom) ?? state.zoom));
  $('save-close').addEventListener('click', answer);
  $('close').addEventListener('click', answer);
  // The pointer's place on the page in mm, as the template measures it.
  $('canvas-scroll').addEventListener('pointermove', (event) => {
    if (drag) return;
    const k = pxPerMm();
    const box = $('printable').getBoundingClientRect();
    const element = state.elements[state.selected];
    const where = `x ${formatMm((event.clientX - box.left) / k)}  y ${formatMm((event.clientY - box.top) / k)} mm`;
    $('status').textContent = element ? `${label(element)} — 第 ${element.lineIndex + 1} 行 · ${where}` : where;
  });
  $('canvas-scroll').addEventListener('pointerdown', (event) => {
    if (event.target.closest('.outline')) return;
    selectOnly(-1);
    refresh();
  });
  state.zoom = fitZoom();
  window.addEventListener('resize', () => {
    const fitting = fitZoom();
    if (zoomChosen || fitting === state.zoom) return;
    state.zoom = fitting;
    refresh();
    scheduleRender();
  });
  refresh();
  scheduleRender(0);
  $('canvas-scroll').focus();
  document.body.dataset.kind = 'designer';
}

send({ type: 'dialog_request' }).then((reply) => {
  $('origin').textContent = reply?.origin ?? '';
  if (reply?.kind !== 'designer') {
    document.body.dataset.kind = String(reply?.kind ?? 'gone');
    $('properties').textContent = '这个请求已经结束。 This request has ended.';
    state.answered = true;
    return;
  }
  start(reply.request ?? {});
});
