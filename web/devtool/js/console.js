// The console: sends "refl" and "apimsg" evaluation requests, shows their answers and the
// game's log messages.
import { MsgType, message } from './protocol.js';

export class DevConsole {
  constructor(sendRaw) {
    this.sendRaw = sendRaw;
    this.nextId = 1;
    this.pending = new Map();
    this.log = document.getElementById('devt-console-log');
    document.getElementById('devt-console-form').addEventListener('submit', (e) => {
      e.preventDefault();
      const type = document.getElementById('devt-console-type').value;
      const code = document.getElementById('devt-console-code').value;
      this.evaluate(type, code);
    });
    const section = document.querySelector('.devt-console');
    document.getElementById('devt-console-toggle').addEventListener('click', () => section.classList.toggle('collapsed'));
  }

  line(text) {
    this.log.textContent += `${new Date().toLocaleTimeString()} ${text}\n`;
    this.log.scrollTop = this.log.scrollHeight;
  }

  evaluate(type, code) {
    const id = this.nextId++;
    this.pending.set(id, type);
    this.line(`> ${type} #${id} ${code}`);
    this.sendRaw(message(MsgType.eval, { id, code, type, ret: true }));
  }

  // An eval_ret for one of our requests; false when the id is not ours.
  answer(ret) {
    if (!this.pending.has(ret.id)) return false;
    this.pending.delete(ret.id);
    this.line(`< #${ret.id} ${JSON.stringify(ret.ret)}`);
    return true;
  }

  gameLog(entry) { this.line(`[${entry.tag}] ${entry.data}`); }
}
