// The demo page: a clerk's day through vellum.js. Each step is a button; its outcome is shown
// next to it and in the results log, exactly as the control answered (an answer such as "not
// available yet" is shown as it is, never dressed up as success).
import { Vellum, VellumError, HRESULT } from '/js/vellum.js';
import '/js/vellum-view.js';

const area = document.getElementById('area');
const logBox = document.getElementById('log');
const statusBox = document.getElementById('status');
const E_NOTIMPL = -2147467263;

let config = null;
let vellum = null;
const state = { ply: 0, plies: 0, stamped: '', signed: '' };

function log(line) {
  logBox.textContent += `${line}\n`;
  logBox.parentElement.scrollTop = logBox.parentElement.scrollHeight;
}

function describe(error) {
  if (error instanceof VellumError) return `${error.description} (HRESULT 0x${error.hex})`;
  return String(error?.message ?? error);
}

function unavailable(error) {
  return error instanceof VellumError
    && (error.hresult === HRESULT.DISP_E_MEMBERNOTFOUND || error.hresult === E_NOTIMPL
      || /not available|尚未|未实现/i.test(error.description));
}

// An integer answer of the control: 0 is success; otherwise the last error's text explains.
async function expectZero(what, code) {
  if (code === 0) return `${what}: 0`;
  const text = await vellum.GetLastErr();
  throw new Error(`${what} answered ${code}${text ? ` — ${text}` : ''}`);
}

function mofBatch() {
  return '<?xml version="1.0" encoding="GBK"?><MOF><VoucherCount>1</VoucherCount>'
    + `<VoucherBody VoucherNo="${config.voucherNo}"><Voucher>${config.voucherText}</Voucher></VoucherBody></MOF>`;
}

function shown() {
  const picture = area.picture;
  if (!picture) return 'nothing shown';
  return `ply ${state.ply} of ${state.plies} (page ${picture.page + 1} of ${picture.pages}, ${picture.width}×${picture.height} px)`;
}

// A call that may change the control's area, answered once its new picture is on screen.
async function withPicture(call) {
  const before = vellum.viewsReceived;
  const rendered = area.rendered;
  const result = await call();
  if (vellum.viewsReceived !== before) await rendered;
  return result;
}

const steps = [
  {
    id: 'connect', title: '连接凭证控件 / Connect the control',
    async run() {
      vellum = await Vellum.connect();
      area.vellum = vellum;
      vellum.addEventListener('disconnect', (e) => {
        statusBox.textContent = `连接断开 / host ended: ${e.detail.reason}`;
        log(`! host ended: ${e.detail.reason}`);
      });
      vellum.addEventListener('connect', () => { statusBox.textContent = '已连接 / connected'; });
      statusBox.textContent = '已连接 / connected';
      return `connected; the control offers ${vellum.members.length} members`;
    },
  },
  {
    id: 'bind', title: '绑定电子凭证服务 / Bind the e-voucher service',
    async run() {
      return expectZero(`SetEvoucherServiceUrl(${config.evoucher})`, await vellum.SetEvoucherServiceUrl(config.evoucher));
    },
  },
  {
    id: 'initialise', title: '初始化 / Initialise (110000, 2026, 5201)',
    async run() {
      const code = await withPicture(() => vellum.Initialize(config.certId, '110000', 2026, '5201', '', 0, 0, 0));
      return expectZero('Initialize', code);
    },
  },
  {
    id: 'add', title: '加载凭证 / Add vouchers from the service',
    async run() {
      const lines = [];
      for (const no of [config.voucherNo, '2026000002']) {
        const code = await vellum.AddVoucherfromServer(no);
        lines.push(`AddVoucherfromServer(${no}): ${code}${code ? ` — ${await vellum.GetLastErr()}` : ''}`);
      }
      if (lines.some((line) => !/: 0$/.test(line))) throw new Error(lines.join('\n'));
      return lines.join('\n');
    },
  },
  {
    id: 'show', title: '显示凭证 第1联 / Show the voucher, ply 1',
    async run() {
      const code = await withPicture(() => vellum.SetCurrentVoucher(config.voucherNo));
      await expectZero(`SetCurrentVoucher(${config.voucherNo})`, code);
      state.plies = await vellum.GetPageCount();
      state.ply = 1;
      // The whole voucher in the viewer (toolbar and margins left out).
      const { width, height, zoom } = area.picture;
      const room = Math.min((area.clientWidth - 40) / (width / zoom), (area.clientHeight - 60) / (height / zoom));
      const fit = Math.min(1, Math.floor(room * 20) / 20);
      if (Math.abs(fit - zoom) > 0.01) await withPicture(() => area.zoomTo(fit));
      return `SetCurrentVoucher: 0; ${state.plies} plies; showing ${shown()}`;
    },
  },
  {
    id: 'ply-2', title: '第2联 / Next ply',
    async run() {
      const code = await withPicture(() => vellum.pageDown());
      if (code === 0) state.ply++;
      return `pageDown: ${code}; showing ${shown()}`;
    },
  },
  {
    id: 'ply-3', title: '第3联 / Next ply',
    async run() {
      const code = await withPicture(() => vellum.pageDown());
      if (code === 0) state.ply++;
      return `pageDown: ${code}; showing ${shown()}`;
    },
  },
  {
    id: 'verify', title: '验证印章 / Verify the voucher\'s seals',
    async run() {
      const lines = [];
      let failed = false;
      for (const seal of config.seals) {
        const picture = await vellum.verifyStampMV(config.voucherText, seal.signedSeal);
        if (picture) {
          const img = document.createElement('img');
          img.alt = seal.no;
          img.src = `data:image/gif;base64,${picture.replace(/\s+/g, '')}`;
          img.style.height = '48px';
          document.querySelector('[data-step=verify] .outcome').after(img);
        } else {
          failed = true;
        }
        lines.push(`seal ${seal.no}: ${picture ? `valid, picture of ${picture.replace(/\s+/g, '').length} base64 characters` : 'NOT verified'}`);
      }
      if (failed) throw new Error(lines.join('\n'));
      return lines.join('\n');
    },
  },
  {
    id: 'stamp', title: '签章 / Stamp with the seal on the key',
    async run() {
      const stamp = `<?xml version="1.0" encoding="GBK"?><Root><Stamp No="stamp1">DEMO-0001</Stamp></Root>`;
      state.stamped = await vellum.GetVoucherStamp(config.certId, '110000', 2026, '5201', stamp, mofBatch());
      if (!state.stamped) throw new Error(`GetVoucherStamp answered nothing — ${await vellum.GetLastErr()}`);
      return `stamped voucher XML, ${state.stamped.length} characters, ending:\n…${state.stamped.slice(-200)}`;
    },
  },
  {
    id: 'sign', title: '签名 / Sign with the clerk\'s certificate',
    async run() {
      const certInfo = `<?xml version="1.0" encoding="GBK"?><Root><Stamp No="1">${config.certId}</Stamp></Root>`;
      state.signed = await vellum.GetVoucherSign(config.certId, '110000', 2026, '5201', certInfo, mofBatch());
      if (!state.signed) throw new Error(`GetVoucherSign answered nothing — ${await vellum.GetLastErr()}`);
      return `signed voucher XML, ${state.signed.length} characters, ending:\n…${state.signed.slice(-200)}`;
    },
  },
  {
    id: 'results', title: '结果 / Results of the day',
    async run() {
      const states = [...document.querySelectorAll('#step-list li')].filter((li) => li.dataset.step !== 'results')
        .map((li) => `${li.dataset.step}: ${li.dataset.state ?? 'not run'}`);
      return `${states.join('\n')}\nlast error: "${await vellum.GetLastErr()}"`;
    },
  },
];

async function runStep(step) {
  const item = document.querySelector(`[data-step="${step.id}"]`);
  const outcome = item.querySelector('.outcome');
  item.dataset.state = 'running';
  item.scrollIntoView({ block: 'nearest' });
  outcome.textContent = '…';
  try {
    const text = await step.run();
    item.dataset.state = 'done';
    outcome.textContent = text;
    log(`✔ ${step.id}: ${text}`);
  } catch (error) {
    item.dataset.state = unavailable(error) ? 'unavailable' : 'failed';
    outcome.textContent = `${item.dataset.state === 'unavailable' ? '尚不可用 / not available yet: ' : ''}${describe(error)}`;
    log(`${item.dataset.state === 'unavailable' ? '…' : '✘'} ${step.id}: ${outcome.textContent}`);
  }
  item.scrollIntoView({ block: 'nearest' });
  return item.dataset.state;
}

function buildSteps() {
  const list = document.getElementById('step-list');
  for (const step of steps) {
    const item = document.createElement('li');
    item.dataset.step = step.id;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = step.title;
    button.addEventListener('click', () => runStep(step));
    const outcome = document.createElement('span');
    outcome.className = 'outcome';
    item.append(button, outcome);
    list.append(item);
  }
  document.getElementById('run-all').addEventListener('click', async () => {
    for (const step of steps) await runStep(step);
  });
}

config = await (await fetch('/config.json')).json();
buildSteps();
window.demo = { steps: steps.map((s) => s.id), run: (id) => runStep(steps.find((s) => s.id === id)) };
window.pageReady = true;
