// A trusted dialog of the voucher control, in its own window: reads its request from the
// worker, shows it with the origin the browser reported for the page, and sends the answer back
// to the worker (and from there only to the host). Enter takes the default, Escape cancels.
'use strict';

const api = globalThis.browser ?? globalThis.chrome;
const dialogKey = new URLSearchParams(location.search).get('dialog');
const root = document.getElementById('dialog');

const BUTTON_LABELS = {
  1: '确定', 2: '取消', 3: '中止', 4: '重试', 5: '忽略', 6: '是', 7: '否', 10: '重试', 11: '继续',
};
const ICONS = { error: '⛔', warning: '⚠', question: '?', information: 'ℹ' };
const ACTIONS = {
  'first-use': '想要在这台电脑上使用凭证控件。\nwants to use the voucher control on this computer.',
  sign: '请求用您的证书对凭证签名。\nasks to sign a voucher with your certificate.',
  stamp: '请求用您的电子印章对凭证签章。\nasks to stamp a voucher with your electronic seal.',
  pin: '请求输入您的 USB Key 口令。\nasks for the PIN of your USB key.',
};

let answered = false;
let escapeAnswer = { cancelled: true };
let enterAction = null;

function answer(value) {
  if (answered) return;
  answered = true;
  for (const control of document.querySelectorAll('button, input')) control.disabled = true;
  api.runtime.sendMessage({ type: 'dialog_answer', dialog: dialogKey, answer: value });
}

function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'className') node.className = value;
    else if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function buttons(list, defaultIndex = 0) {
  const row = el('div', { className: 'buttons' });
  list.forEach(([label, value], index) => {
    const button = el('button', { type: 'button', onclick: () => answer(typeof value === 'function' ? value() : value) }, label);
    if (index === defaultIndex) button.classList.add('default');
    row.append(button);
  });
  return row;
}

function focusDefault() {
  (root.querySelector('[autofocus]') ?? root.querySelector('button.default') ?? root.querySelector('button'))?.focus();
}

const renderers = {
  confirm_origin(request) {
    document.title = '确认 / Confirm';
    const text = ACTIONS[request.action] ?? String(request.action ?? '');
    root.append(
      el('h1', {}, '确认 / Confirm'),
      el('div', { className: 'message' }, el('div', { className: 'icon question' }, ICONS.question),
        el('div', { className: 'text' }, el('strong', {}, document.getElementById('origin').textContent), '\n', text)),
    );
    if (request.detail) root.append(el('div', { className: 'detail' }, String(request.detail)));
    root.append(buttons([['允许 / Allow', { allow: true }], ['拒绝 / Deny', { allow: false }]], 1));
    escapeAnswer = { allow: false };
  },

  message_box(request) {
    const caption = String(request.caption ?? '');
    document.title = caption || 'Vellum';
    const ids = Array.isArray(request.buttons) && request.buttons.length ? request.buttons : [1];
    const icon = String(request.icon ?? '');
    root.append(
      el('h1', {}, caption),
      el('div', { className: 'message' },
        el('div', { className: `icon ${icon}` }, ICONS[icon] ?? ''),
        el('div', { className: 'text' }, String(request.text ?? ''))),
    );
    const defaultIndex = Math.max(0, ids.indexOf(request.default_button));
    root.append(buttons(ids.map((id) => [BUTTON_LABELS[id] ?? String(id), { button: id }]), defaultIndex));
    // Escape picks Cancel where there is one, OK on an OK-only box, and nothing otherwise.
    escapeAnswer = ids.includes(2) ? { button: 2 } : ids.length === 1 && ids[0] === 1 ? { button: 1 } : null;
  },

  pin(request) {
    document.title = String(request.title ?? '输入口令');
    const input = el('input', { type: 'password', id: 'pin', autocomplete: 'off', autofocus: '' });
    const submit = () => {
      const pin = input.value;
      input.value = '';
      return { pin };
    };
    root.append(
      el('h1', {}, String(request.title ?? '输入口令')),
      el('label', { for: 'pin' }, String(request.prompt ?? '请输入口令')),
      input,
      buttons([['确定', submit], ['取消', { cancelled: true }]]),
    );
    enterAction = () => answer(submit());
  },

  choose(request) {
    document.title = String(request.title ?? '选择');
    const rows = Array.isArray(request.rows) ? request.rows : [];
    let selected = rows.length ? 0 : -1;
    const body = el('tbody');
    const box = el('div', { className: 'table-box', tabindex: '0', role: 'grid', autofocus: '' },
      el('table', {},
        el('thead', {}, el('tr', {}, ...(request.columns ?? []).map((c, i) => {
          const th = el('th', {}, String(c));
          if (request.widths?.[i]) th.style.minWidth = `${Number(request.widths[i])}px`;
          return th;
        }))),
        body));
    const select = (index) => {
      selected = Math.min(Math.max(index, 0), rows.length - 1);
      body.querySelectorAll('tr').forEach((tr, i) => tr.setAttribute('aria-selected', String(i === selected)));
      body.children[selected]?.scrollIntoView({ block: 'nearest' });
    };
    rows.forEach((row, index) => {
      body.append(el('tr', { onclick: () => select(index), ondblclick: () => answer({ index }) },
        ...row.map((cell) => el('td', {}, String(cell)))));
    });
    box.addEventListener('keydown', (event) => {
      if (event.key === 'ArrowDown') select(selected + 1);
      else if (event.key === 'ArrowUp') select(selected - 1);
      else return;
      event.preventDefault();
    });
    root.append(el('h1', {}, String(request.title ?? '选择')), box,
      buttons([['确定', () => (selected >= 0 ? { index: selected } : { cancelled: true })], ['取消', { cancelled: true }]]));
    if (rows.length) select(0);
    enterAction = () => answer(selected >= 0 ? { index: selected } : { cancelled: true });
  },

  // The control's PIN form: its caption, label and two buttons; the answer says which closed it.
  pin_form(request) {
    document.title = String(request.caption ?? '');
    const input = el('input', { type: 'password', id: 'pin', autocomplete: 'off', autofocus: '' });
    const submit = () => {
      const pin = input.value;
      input.value = '';
      return { close: 'ok', pin };
    };
    root.append(
      el('h1', {}, String(request.caption ?? '')),
      el('label', { for: 'pin' }, String(request.label ?? '')),
      input,
      buttons([[String(request.ok_button ?? '确定'), submit], [String(request.exit_button ?? '退出'), { close: 'exit', pin: '' }]]),
    );
    enterAction = () => answer(submit());
    escapeAnswer = { close: 'exit', pin: '' };
  },

  // The control's certificate list: whole-row selection; the first button needs a row.
  list_form(request) {
    document.title = String(request.caption ?? '');
    const rows = Array.isArray(request.rows) ? request.rows : [];
    let selected = -1;
    const note = el('p', { className: 'note', role: 'alert' });
    const body = el('tbody');
    const select = (index) => {
      selected = Math.min(Math.max(index, 0), rows.length - 1);
      body.querySelectorAll('tr').forEach((tr, i) => tr.setAttribute('aria-selected', String(i === selected)));
      note.textContent = '';
    };
    rows.forEach((row, index) => {
      body.append(el('tr', { onclick: () => select(index), ondblclick: () => answer({ row: index }) },
        ...row.map((cell) => el('td', {}, String(cell)))));
    });
    const confirmRow = () => {
      if (selected < 0) note.textContent = String(request.no_selection_message ?? '');
      else answer({ row: selected });
    };
    const ok = el('button', { type: 'button', className: 'default', onclick: confirmRow }, String(request.ok_button ?? '确定'));
    const cancel = el('button', { type: 'button', onclick: () => answer({ cancelled: true }) }, String(request.cancel_button ?? '取消'));
    root.append(
      el('h1', {}, String(request.caption ?? '')),
      el('p', {}, String(request.label ?? '')),
      el('div', { className: 'table-box', tabindex: '0', role: 'grid', autofocus: '' },
        el('table', {},
          el('thead', {}, el('tr', {}, ...(request.columns ?? []).map((c) => {
            const th = el('th', {}, String(c?.title ?? ''));
            if (c?.width) th.style.minWidth = `${Number(c.width)}px`;
            return th;
          }))),
          body)),
      note,
      el('div', { className: 'buttons' }, ok, cancel));
    enterAction = confirmRow;
  },

  save_path(request) {
    document.title = String(request.title ?? '保存');
    const input = el('input', { type: 'text', id: 'path', autofocus: '' });
    input.value = String(request.default_name ?? '');
    root.append(el('h1', {}, String(request.title ?? '保存')), el('label', { for: 'path' }, '文件名 / File name'), input,
      buttons([['保存', () => ({ path: input.value })], ['取消', { cancelled: true }]]));
    enterAction = () => answer({ path: input.value });
  },

  confirm(request) {
    document.title = String(request.caption ?? '确认');
    root.append(el('h1', {}, String(request.caption ?? '')),
      el('div', { className: 'message' }, el('div', { className: 'icon question' }, ICONS.question),
        el('div', { className: 'text' }, String(request.text ?? ''))),
      buttons([['是', { yes: true }], ['否', { yes: false }]]));
    escapeAnswer = { yes: false };
  },

  print(request) {
    document.title = '打印 / Print';
    const printers = Array.isArray(request.printers) ? request.printers : [];
    const select = el('select', { id: 'printer', autofocus: '' });
    printers.forEach((p, index) => {
      const details = [p.description, p.location].filter((text) => text && text !== p.name);
      const option = el('option', { value: String(index) }, [p.name, ...details].join(' — '));
      if (p.is_default) option.selected = true;
      select.append(option);
    });
    const copies = el('input', { type: 'number', id: 'copies', min: '1', max: '999' });
    const ranges = el('input', { type: 'text', id: 'pages', placeholder: '1-3,5' });
    const paper = el('select', { id: 'paper' });
    const fill = () => {
      const p = printers[Number(select.value)] ?? {};
      copies.value = String(p.default_copies ?? 1);
      paper.replaceChildren(el('option', { value: '' }, `默认 / Default${p.default_media ? ` (${p.default_media})` : ''}`),
        ...(p.media ?? []).map((m) => el('option', { value: String(m) }, String(m))));
    };
    select.addEventListener('change', fill);
    fill();
    const note = el('p', { className: 'note', role: 'alert' });
    // Copies out of 1..999 (or no printer) keep the window open with a message.
    const submit = () => {
      const p = printers[Number(select.value)];
      const n = Number(copies.value);
      if (!p || !(Number.isInteger(n) && n >= 1 && n <= 999)) {
        note.textContent = p ? '份数应为 1 到 999 / Copies must be 1 to 999' : '没有打印机 / No printer';
        return;
      }
      answer({ printer: String(p.name), copies: n, page_ranges: ranges.value.trim(), media: paper.value });
    };
    const printButton = el('button', { type: 'button', className: 'default', onclick: submit }, '打印 / Print');
    const cancel = el('button', { type: 'button', onclick: () => answer({ cancelled: true }) }, '取消');
    root.append(el('h1', {}, `打印 / Print: ${String(request.document ?? '')}`),
      el('label', { for: 'printer' }, '打印机 / Printer'), select,
      el('label', { for: 'copies' }, '份数 / Copies'), copies,
      el('label', { for: 'pages' }, '页码范围 / Pages (空白为全部 / empty: all)'), ranges,
      el('label', { for: 'paper' }, '纸张 / Paper'), paper, note,
      el('div', { className: 'buttons' }, printButton, cancel));
    enterAction = submit;
  },

  preview(request, pictures) {
    const title = String(request.title ?? '');
    document.title = `预览 / Preview ${title}`;
    const sent = Math.max(0, Number(request.sent ?? 0));
    let page = 0;
    let zoom = null;  // until the person zooms, the page is fitted to the window's width
    const img = el('img', { id: 'preview-page', alt: 'page' });
    const label = el('span', { id: 'preview-label' });
    const box = el('div', { className: 'preview' }, img);
    const fitted = () => Math.min(1, Math.max(0.1, (box.clientWidth - 18) / img.naturalWidth));
    // The zoom the picture is drawn at is kept on the box (data-zoom) once the picture is sized.
    const size = () => {
      if (!img.naturalWidth) return;
      const drawn = zoom ?? fitted();
      img.style.width = `${img.naturalWidth * drawn}px`;
      box.dataset.zoom = String(drawn);
    };
    const show = () => {
      img.src = `data:image/png;base64,${pictures?.[`page-${page}`] ?? ''}`;
      size();
      label.textContent = `第${page + 1}页 共${Number(request.pages ?? sent)}页`;
    };
    img.addEventListener('load', size);
    window.addEventListener('resize', size);
    const go = (delta) => { page = Math.min(Math.max(page + delta, 0), Math.max(sent - 1, 0)); show(); };
    const scale = (factor) => {
      if (!img.naturalWidth) return;
      zoom = Math.min(Math.max((zoom ?? fitted()) * factor, 0.1), 4);
      size();
    };
    root.append(el('h1', {}, title),
      el('div', { className: 'buttons' },
        el('button', { type: 'button', onclick: () => go(-1) }, '上一页'),
        el('button', { type: 'button', onclick: () => go(1) }, '下一页'),
        el('button', { type: 'button', onclick: () => scale(1.25) }, '放大'),
        el('button', { type: 'button', onclick: () => scale(0.8) }, '缩小'), label),
      box,
      buttons([['关闭 / Close', { closed: true }]]));
    escapeAnswer = { closed: true };
    show();
  },

  export_options(request) {
    const workbook = request.kind === 'workbook';
    document.title = '导出 / Export';
    const first = el('input', { type: 'number', id: 'first-page', min: '1', max: String(request.pages ?? 1) });
    const last = el('input', { type: 'number', id: 'last-page', min: '1', max: String(request.pages ?? 1) });
    const header = el('input', { type: 'checkbox', id: 'header-fields' });
    header.checked = true;
    const note = el('p', { className: 'note', role: 'alert' });
    const pages = Number(request.pages ?? 0);
    // Blank "from" with a "to" starts at page 1, a blank "to" ends at the last page, both blank
    // is every page; pages the report lacks keep the window open with a message.
    const chosen = () => {
      const to = Number.parseInt(last.value, 10) || 0;
      const from = Number.parseInt(first.value, 10) || (to ? 1 : 0);
      if (from === 0) return { first_page: 0, last_page: 0 };
      if (from < 1 || (to && to < from) || Math.max(from, to) > pages) return null;
      return { first_page: from, last_page: to };
    };
    const submit = () => {
      const range = workbook ? { first_page: 0, last_page: 0 } : chosen();
      if (!range) {
        note.textContent = `页码范围无效：报表共 ${pages} 页 / These pages are not in the report (${pages} pages)`;
        return;
      }
      answer({ ...range, header_fields: header.checked });
    };
    root.append(el('h1', {}, workbook ? '导出工作簿 / Export workbook' : '导出 PDF / Export PDF'),
      el('div', { className: 'detail' }, String(request.file ?? '')));
    if (workbook) {
      root.append(el('label', { for: 'header-fields' }, header, ' 表头字段 / Header fields above the rows'));
    } else {
      root.append(el('label', { for: 'first-page' }, `从第几页 / From page (共 ${pages} 页, 空白为全部)`), first,
        el('label', { for: 'last-page' }, '到第几页 / To page'), last, note);
    }
    const exportButton = el('button', { type: 'button', className: 'default', onclick: submit }, '导出 / Export');
    const cancel = el('button', { type: 'button', onclick: () => answer({ cancelled: true }) }, '取消');
    root.append(el('div', { className: 'buttons' }, exportButton, cancel));
    enterAction = submit;
  },

  gone() {
    root.append(el('p', {}, '这个请求已经结束。 This request has ended.'));
    answered = true;
  },
};

function showPictures(pictures) {
  const names = Object.keys(pictures ?? {});
  if (!names.length) return;
  const box = el('div', { className: 'pictures' });
  for (const name of names) box.append(el('img', { alt: name, src: `data:image/png;base64,${pictures[name]}` }));
  root.append(box);
}

document.addEventListener('keydown', (event) => {
  if (answered) return;
  if (event.key === 'Escape' && escapeAnswer) {
    event.preventDefault();
    answer(escapeAnswer);
  } else if (event.key === 'Enter' && !(event.target instanceof HTMLButtonElement)) {
    event.preventDefault();
    if (enterAction) enterAction();
    else root.querySelector('button.default')?.click();
  }
});

api.runtime.sendMessage({ type: 'dialog_request', dialog: dialogKey }).then((request) => {
  document.getElementById('origin').textContent = request.origin ?? '';
  const render = renderers[request.kind];
  if (render) {
    render(request.request ?? {}, request.pictures ?? {});
  } else {
    root.append(el('p', {}, `不支持的请求 / Unsupported request: ${request.kind}`),
      buttons([['取消', { cancelled: true }]]));
  }
  if (request.kind !== 'preview') showPictures(request.pictures);
  document.body.dataset.kind = request.kind;
  focusDefault();
});
