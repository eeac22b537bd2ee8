// Turns one frame's draw commands into DOM. The whole page is rebuilt on every frame; what the
// user is doing survives it: the focused control (found again by its stable key), the caret, and
// text typed but not yet finished.
import { Cmd } from './protocol.js';

const TEXT_TAGS = new Set(['p', 'span', 'div', 'label', 'small', 'strong', 'b', 'i', 'em', 'code', 'pre',
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'li', 'ul', 'ol', 'section', 'article', 'header', 'footer', 'a', 'hr', 'br']);

function safeTag(tag, fallback) {
  const t = String(tag || '').toLowerCase();
  return TEXT_TAGS.has(t) ? t : fallback;
}

function applyCommon(el, p) {
  if (Array.isArray(p.class)) for (const c of p.class) if (c) el.classList.add(...String(c).split(/\s+/).filter(Boolean));
  if (p.style && typeof p.style === 'object') for (const [k, v] of Object.entries(p.style)) el.style.setProperty(k, String(v));
  if (p.xid) el.dataset.xid = p.xid;
  if (typeof p.id === 'string') el.dataset.id = p.id;
  return el;
}

function h(tag, cls, text) {
  const el = document.createElement(tag);
  if (cls) el.className = cls;
  if (text !== undefined && text !== null) el.textContent = String(text);
  return el;
}

export class Renderer {
  constructor(root, send) {
    this.root = root;
    this.send = send;            // send(id, evt, data)
    this.drafts = new Map();     // control key -> text typed and not yet finished
    this.ui = new Map();         // control key -> local view state (open collapse, active tab, sidebar choice)
  }

  render(frame) {
    const focus = this.captureFocus();
    const next = document.createElement('div');
    next.className = 'devt-frame';
    const ctx = { stack: [next], last: null, counts: new Map(), lists: [] };
    for (const c of (frame && frame.draw_commands) || []) {
      try { this.command(ctx, c.cmd, c.parameters || {}); } catch (e) { console.warn('draw command failed', c, e); }
    }
    this.root.replaceChildren(next);
    this.restoreFocus(focus);
  }

  // A key that stays the same from frame to frame: the test id when there is one, else the
  // command type and its position among commands of that type.
  key(ctx, cmd, p) {
    const n = (ctx.counts.get(cmd) || 0) + 1;
    ctx.counts.set(cmd, n);
    if (p.key) return `k:${p.key}`;  // a stable key from the page (e.g. a message's number)
    return p.xid ? `x:${p.xid}` : `${cmd}:${n}`;
  }

  captureFocus() {
    const el = document.activeElement;
    if (!el || !el.dataset || !el.dataset.key || !this.root.contains(el)) return null;
    return { key: el.dataset.key, start: el.selectionStart, end: el.selectionEnd };
  }

  restoreFocus(focus) {
    if (!focus) return;
    const el = this.root.querySelector(`[data-key="${CSS.escape(focus.key)}"]`);
    if (!el) return;
    el.focus();
    try { if (focus.start !== null && focus.start !== undefined) el.setSelectionRange(focus.start, focus.end); } catch (_) { /* not a text control */ }
  }

  append(ctx, el) {
    ctx.stack[ctx.stack.length - 1].appendChild(el);
    ctx.last = el;
    return el;
  }
  push(ctx, el, inner) { this.append(ctx, el); ctx.stack.push(inner || el); }
  pop(ctx) { if (ctx.stack.length > 1) ctx.stack.pop(); }

  // A text control: keeps a draft while typing and sends "finish" on Enter or when it loses focus.
  textControl(el, key, p, multiline) {
    el.dataset.key = key;
    el.value = this.drafts.has(key) ? this.drafts.get(key) : (p.text ?? '');
    el.addEventListener('input', () => this.drafts.set(key, el.value));
    const finish = () => {
      if (!this.drafts.has(key)) return;
      this.drafts.delete(key);
      if (p.finish && p.id) this.send(p.id, 'finish', el.value);
    };
    el.addEventListener('change', finish);
    if (!multiline) el.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); finish(); } });
    return el;
  }

  labelled(ctx, label, control) {
    const group = h('div', 'form-group mb-2');
    if (label) group.appendChild(h('label', 'mb-1', label));
    group.appendChild(control);
    this.append(ctx, group);
    ctx.last = control;
    return group;
  }

  command(ctx, cmd, p) {
    switch (cmd) {
      case Cmd.BeginGroup: { const d = h('div', 'devt-group'); if (p.padding) d.style.padding = p.padding; this.push(ctx, applyCommon(d, p)); break; }
      case Cmd.EndGroup: case Cmd.SidebarEnd: case Cmd.FlexEnd: case Cmd.FlexItemEnd: case Cmd.CardEnd:
      case Cmd.CollapseEnd: case Cmd.TabEnd: case Cmd.FormEnd: case Cmd.EndChildren: case Cmd.ButtonGroupEnd:
      case Cmd.ContextEnd: case Cmd.TreeEnd:
        this.pop(ctx); break;
      case Cmd.Button: case Cmd.FormButton: {
        const b = h('button', 'btn btn-sm mr-1 mb-1', p.text);
        b.type = 'button';
        applyCommon(b, p);
        if (![...b.classList].some((c) => c.startsWith('btn-'))) b.classList.add('btn-primary');
        b.dataset.key = this.key(ctx, cmd, p);
        if (p.click !== false && p.id) b.addEventListener('click', () => this.send(p.id, 'click', null));
        this.append(ctx, b); break;
      }
      case Cmd.Text: this.append(ctx, applyCommon(h(safeTag(p.tag, 'p'), 'mb-1', p.text), p)); break;
      case Cmd.Alert: this.append(ctx, applyCommon(h('div', `alert alert-${p.theme || 'info'} py-2 devt-prewrap`, p.text), p)); break;
      case Cmd.Bandage: this.append(ctx, applyCommon(h('span', `badge badge-${p.theme || 'secondary'} mr-1`, p.text), p)); break;
      case Cmd.SidebarBegin: {
        const nav = applyCommon(h('div', 'devt-sidebar'), p);
        if (p.text) nav.appendChild(h('div', 'font-weight-bold mb-2', p.text));
        const list = h('div', 'list-group');
        nav.appendChild(list);
        ctx.sidebar = { id: p.id, click: p.click, key: this.key(ctx, cmd, p) };
        this.push(ctx, nav, list); break;
      }
      case Cmd.SidebarItem: {
        const side = ctx.sidebar || {};
        const a = h('a', 'list-group-item list-group-item-action py-2', p.text);
        a.dataset.key = `${side.key}:${p.key}`;
        a.dataset.sidebarKey = p.key;
        if (this.ui.get(side.key) === p.key) a.classList.add('active');
        a.addEventListener('click', () => {
          this.ui.set(side.key, p.key);
          if (side.click && side.id) this.send(side.id, 'click', String(p.key));
        });
        this.append(ctx, applyCommon(a, p)); break;
      }
      case Cmd.FlexBegin: this.push(ctx, applyCommon(h('div', 'd-flex align-items-start'), p)); break;
      case Cmd.FlexItemBegin: {
        const d = h('div', 'devt-flex-item');
        if (p.width) d.style.width = p.width;
        if (p.flex !== undefined) d.style.flex = String(p.flex);
        this.push(ctx, applyCommon(d, p)); break;
      }
      case Cmd.Input: {
        const key = this.key(ctx, cmd, p);
        const input = this.textControl(h('input', 'form-control form-control-sm'), key, p, false);
        this.labelled(ctx, p.label, applyCommon(input, p)); break;
      }
      case Cmd.FormInput: {
        const key = this.key(ctx, cmd, p);
        const input = h('input', 'form-control form-control-sm');
        input.type = ['text', 'email', 'password', 'number', 'datetime', 'file'].includes(p.type) ? (p.type === 'datetime' ? 'datetime-local' : p.type) : 'text';
        if (input.type === 'file') {
          input.dataset.key = key;
          input.addEventListener('change', () => { if (p.finish && p.id) this.send(p.id, 'finish', input.files.length ? input.files[0].name : ''); });
        } else {
          this.textControl(input, key, p, false);
        }
        this.labelled(ctx, p.label, applyCommon(input, p)); break;
      }
      case Cmd.FormTextArea: {
        const key = this.key(ctx, cmd, p);
        const area = this.textControl(h('textarea', 'form-control form-control-sm'), key, p, true);
        area.rows = Number(p.rows) || 3;
        this.labelled(ctx, p.label, applyCommon(area, p)); break;
      }
      case Cmd.FormNumber: {
        const key = this.key(ctx, cmd, p);
        const input = this.textControl(h('input', 'form-control form-control-sm'), key, { ...p, text: p.value ?? p.text ?? '' }, false);
        input.type = 'number';
        this.labelled(ctx, p.label, applyCommon(input, p)); break;
      }
      case Cmd.FormVec2: case Cmd.FormVec3: case Cmd.FormVec4: {
        const n = cmd - Cmd.FormVec2 + 2;
        const key = this.key(ctx, cmd, p);
        const row = h('div', 'devt-vec');
        const values = Array.isArray(p.value) ? p.value : [];
        const inputs = [];
        for (let i = 0; i < n; i++) {
          const input = h('input', 'form-control form-control-sm');
          input.type = 'number';
          input.dataset.key = `${key}:${i}`;
          input.value = values[i] ?? 0;
          input.addEventListener('change', () => { if (p.id) this.send(p.id, p.finish === false ? 'change' : 'finish', inputs.map((x) => Number(x.value))); });
          inputs.push(input);
          row.appendChild(input);
        }
        this.labelled(ctx, p.label, applyCommon(row, p)); break;
      }
      case Cmd.FormCheckbox: {
        const key = this.key(ctx, cmd, p);
        const wrap = h('div', 'form-check mb-2');
        const box = h('input', 'form-check-input');
        box.type = 'checkbox';
        box.dataset.key = key;
        box.checked = this.ui.has(key) ? this.ui.get(key) : Boolean(p.value ?? p.checked);
        box.addEventListener('change', () => { this.ui.set(key, box.checked); if (p.id) this.send(p.id, 'change', box.checked); });
        wrap.appendChild(box);
        wrap.appendChild(h('label', 'form-check-label', p.label ?? p.text));
        this.append(ctx, applyCommon(wrap, p)); break;
      }
      case Cmd.FormRangeInput: {
        const key = this.key(ctx, cmd, p);
        const range = h('input', 'custom-range');
        range.type = 'range';
        range.dataset.key = key;
        for (const a of ['min', 'max', 'step']) if (p[a] !== undefined) range[a] = p[a];
        range.value = this.ui.has(key) ? this.ui.get(key) : (p.value ?? 0);
        range.addEventListener('change', () => { this.ui.set(key, range.value); if (p.id) this.send(p.id, 'change', Number(range.value)); });
        this.labelled(ctx, p.label, applyCommon(range, p)); break;
      }
      case Cmd.FormRadio: {
        const key = this.key(ctx, cmd, p);
        const group = h('div', 'mb-2');
        const chosen = this.ui.has(key) ? this.ui.get(key) : p.value;
        for (const [k, text] of Object.entries(p.items || {})) {
          const wrap = h('div', 'form-check form-check-inline');
          const r = h('input', 'form-check-input');
          r.type = 'radio';
          r.name = key;
          r.dataset.key = `${key}:${k}`;
          r.checked = chosen === k;
          r.addEventListener('change', () => { this.ui.set(key, k); if (p.id) this.send(p.id, 'change', k); });
          wrap.appendChild(r);
          wrap.appendChild(h('label', 'form-check-label', text));
          group.appendChild(wrap);
        }
        this.labelled(ctx, p.label, applyCommon(group, p)); break;
      }
      case Cmd.FormSelect: {
        const key = this.key(ctx, cmd, p);
        const sel = h('select', 'form-control form-control-sm');
        sel.dataset.key = key;
        for (const [k, text] of Object.entries(p.items || {})) {
          const o = h('option', null, text);
          o.value = k;
          sel.appendChild(o);
        }
        if (this.ui.has(key)) sel.value = this.ui.get(key);
        else if (p.value !== undefined) sel.value = p.value;
        sel.addEventListener('change', () => { this.ui.set(key, sel.value); if (p.change && p.id) this.send(p.id, 'change', sel.value); });
        this.labelled(ctx, p.label, applyCommon(sel, p)); break;
      }
      case Cmd.Divider: this.append(ctx, applyCommon(h('hr', 'my-2'), p)); break;
      case Cmd.CardBegin: {
        const card = applyCommon(h('div', 'card mb-2'), p);
        if (p.title) card.appendChild(h('div', 'card-header py-2', p.title));
        const body = h('div', 'card-body p-2');
        card.appendChild(body);
        this.push(ctx, card, body); break;
      }
      case Cmd.ListBegin: {
        const ul = applyCommon(h('ul', `list-group mb-2${p.flush ? ' list-group-flush' : ''}`), p);
        const li = h('li', 'list-group-item py-2');
        ul.appendChild(li);
        this.append(ctx, ul);
        ctx.stack.push(ul, li); break;
      }
      case Cmd.ListItemNext: {
        const ul = ctx.stack[ctx.stack.length - 2];
        if (ul && ul.tagName === 'UL') {
          ctx.stack.pop();
          const li = h('li', 'list-group-item py-2');
          ul.appendChild(li);
          ctx.stack.push(li);
        }
        break;
      }
      case Cmd.ListEnd: this.pop(ctx); this.pop(ctx); break;
      case Cmd.CollapseBegin: {
        const key = this.key(ctx, cmd, p);
        const open = this.ui.has(key) ? this.ui.get(key) : p.open !== false;
        const card = applyCommon(h('div', 'card mb-2'), p);
        const head = h('div', 'card-header py-2 devt-collapse-head');
        head.dataset.key = key;
        head.appendChild(h('i', `fa fa-${open ? 'caret-down' : 'caret-right'} mr-2`));
        head.appendChild(document.createTextNode(p.title ?? ''));
        const body = h('div', 'card-body p-2');
        if (!open) body.style.display = 'none';
        head.addEventListener('click', () => {
          const now = !(this.ui.has(key) ? this.ui.get(key) : true);
          this.ui.set(key, now);
          body.style.display = now ? '' : 'none';
          head.firstChild.className = `fa fa-${now ? 'caret-down' : 'caret-right'} mr-2`;
        });
        card.appendChild(head);
        card.appendChild(body);
        this.push(ctx, card, body); break;
      }
      case Cmd.TabBegin: {
        const key = this.key(ctx, cmd, p);
        const active = this.ui.get(key) ?? 0;
        const wrap = applyCommon(h('div', 'mb-2'), p);
        const nav = h('ul', 'nav nav-tabs mb-2');
        (p.tabs || []).forEach((title, i) => {
          const li = h('li', 'nav-item');
          const a = h('a', `nav-link${i === active ? ' active' : ''}`, title);
          a.href = '#';
          a.dataset.key = `${key}:${i}`;
          a.addEventListener('click', (e) => { e.preventDefault(); this.ui.set(key, i); if (p.id) this.send(p.id, 'click', i); });
          li.appendChild(a);
          nav.appendChild(li);
        });
        const content = h('div', 'devt-tab-content');
        wrap.appendChild(nav);
        wrap.appendChild(content);
        this.push(ctx, wrap, content); break;
      }
      case Cmd.FormBegin: {
        const form = applyCommon(h('form', 'devt-form'), p);
        form.addEventListener('submit', (e) => e.preventDefault());
        this.push(ctx, form); break;
      }
      case Cmd.Element: {
        const el = applyCommon(h(safeTag(p.tag, 'span'), null, p.text), p);
        this.append(ctx, el); break;
      }
      case Cmd.BeginChildren: if (ctx.last) ctx.stack.push(ctx.last); break;
      case Cmd.HTML: {
        const d = applyCommon(h('div', 'devt-html'), p);
        d.innerHTML = p.html ?? '';  // markup written by the game's own pages
        this.append(ctx, d); break;
      }
      case Cmd.Icon: this.append(ctx, applyCommon(h('i', `fa fa-${p.icon ?? p.text ?? 'circle'}`), p)); break;
      case Cmd.JSX: this.append(ctx, applyCommon(h('pre', 'devt-jsx', p.jsx ?? p.text ?? ''), p)); break;
      case Cmd.ButtonGroupBegin: this.push(ctx, applyCommon(h('div', 'btn-group mb-1'), p)); break;
      case Cmd.ContextBegin: {
        const cls = p.theme === 'overlay' ? 'devt-overlay' : p.theme === 'mask' ? 'devt-mask' : 'devt-context';
        this.push(ctx, applyCommon(h('div', cls), p)); break;
      }
      case Cmd.TreeBegin: this.push(ctx, applyCommon(h('ul', 'devt-tree'), p)); break;
      default: console.warn('unknown draw command', cmd, p);
    }
  }
}
