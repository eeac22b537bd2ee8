// Toasts, queries and notifications raised by the game's pages ("action" messages).
import { ActionType } from './protocol.js';

function h(tag, cls, text) {
  const el = document.createElement(tag);
  if (cls) el.className = cls;
  if (text !== undefined && text !== null) el.textContent = String(text);
  return el;
}

export function showToast(title, msg) {
  const box = h('div', 'devt-toast');
  box.appendChild(h('strong', 'd-block', title));
  box.appendChild(h('span', null, msg));
  document.getElementById('devt-toasts').appendChild(box);
  setTimeout(() => box.remove(), 4000);
}

// A modal with the given buttons; resolves with the value of the button pressed.
function modal(title, msg, buttons) {
  return new Promise((resolve) => {
    const backdrop = h('div', 'devt-modal-backdrop');
    const dlg = h('div', 'devt-modal');
    dlg.setAttribute('role', 'dialog');
    dlg.appendChild(h('h5', 'mb-2', title));
    dlg.appendChild(h('p', 'mb-3 devt-prewrap', msg));
    const row = h('div', 'd-flex justify-content-end');
    for (const b of buttons) {
      const btn = h('button', `btn btn-sm ml-2 ${b.cls}`, b.text);
      btn.type = 'button';
      btn.dataset.answer = String(b.value);
      btn.addEventListener('click', () => { backdrop.remove(); resolve(b.value); });
      row.appendChild(btn);
    }
    dlg.appendChild(row);
    backdrop.appendChild(dlg);
    document.getElementById('devt-dialogs').appendChild(backdrop);
  });
}

// Shows one action; answers go back through send(id, evt, data).
export async function handleAction(action, send) {
  const d = action.data || {};
  switch (action.action) {
    case ActionType.Toast:
      showToast(d.title ?? '', d.msg ?? '');
      break;
    case ActionType.Query: {
      const yes = await modal(d.title ?? '', d.msg ?? '', [
        { text: d.text_cancel || 'Cancel', cls: 'btn-secondary', value: false },
        { text: d.text_confirm || 'OK', cls: 'btn-primary', value: true },
      ]);
      if (d.result) send(action.id, 'result', yes);
      break;
    }
    case ActionType.Notify: {
      await modal(d.title ?? '', d.msg ?? '', [{ text: d.text_confirm || 'OK', cls: 'btn-primary', value: true }]);
      if (d.finish) send(action.id, 'finish', null);
      break;
    }
    default:
      console.warn('unknown action', action);
  }
}
