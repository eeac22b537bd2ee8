// The developer tool's page: connects to the socket it was served from (passing the access
// token of its own address), sends "init" on open, renders frames, shows actions and logs,
// answers the game's "js" evaluations, and reconnects by itself when the game restarts.
import { MsgType, message, eventMessage } from './protocol.js';
import { Renderer } from './render.js';
import { handleAction } from './dialogs.js';
import { DevConsole } from './console.js';

const token = new URLSearchParams(location.search).get('token') || '';
const status = document.getElementById('devt-status');
let socket = null;
let retry = null;

function setStatus(state, text) {
  status.dataset.state = state;
  status.textContent = text;
  status.className = `badge badge-${state === 'open' ? 'success' : state === 'closed' ? 'danger' : 'secondary'}`;
}

function sendRaw(text) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(text);
}

const renderer = new Renderer(document.getElementById('devt-app'), (id, evt, data) => sendRaw(eventMessage(id, evt, data)));
const devConsole = new DevConsole(sendRaw);

// Evaluation requested by the game; only "js" is supported here.
function evaluate(req) {
  if (req.type !== 'js') return;
  let ret;
  try {
    // eslint-disable-next-line no-new-func
    const value = Function(`"use strict"; return (${req.code});`)();
    ret = value === undefined ? null : JSON.parse(JSON.stringify(value));
  } catch (e) {
    ret = { error: String(e && e.message ? e.message : e) };
  }
  if (req.ret) sendRaw(message(MsgType.eval_ret, { id: req.id, ret }));
}

function onMessage(text) {
  let msg;
  try { msg = JSON.parse(text); } catch (e) { console.warn('not JSON', text); return; }
  if (!msg || typeof msg !== 'object') return;
  switch (msg.type) {
    case MsgType.frame: renderer.render(msg.data); break;
    case MsgType.action: if (msg.data) handleAction(msg.data, (id, evt, data) => sendRaw(eventMessage(id, evt, data))); break;
    case MsgType.eval: if (msg.data) evaluate(msg.data); break;
    case MsgType.eval_ret: if (msg.data && !devConsole.answer(msg.data)) console.info('eval_ret', msg.data); break;
    case MsgType.log: if (msg.data) devConsole.gameLog(msg.data); break;
    default: break;
  }
}

function connect() {
  retry = null;
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  setStatus('connecting', 'connecting…');
  socket = new WebSocket(`${scheme}://${location.host}/?token=${encodeURIComponent(token)}`);
  socket.addEventListener('open', () => {
    setStatus('open', 'connected');
    socket.send(message(MsgType.init, null));
  });
  socket.addEventListener('message', (e) => onMessage(e.data));
  socket.addEventListener('close', () => {
    setStatus('closed', 'disconnected, retrying…');
    if (!retry) retry = setTimeout(connect, 1000);
  });
}

connect();
