// A recording stand-in for the browser pieces Orvale.preview touches: Web Audio
// (context, worklet node, gains, sources), the live input, the page elements
// and the URL. Each asynchronous step waits a turn, so tests can start a second
// call while the first is under way.
const turn = () => new Promise((r) => setTimeout(r, 0));

export function fakeBrowser({ search = '', moduleFails = null, mediaFails = null } = {}) {
  const log = { contexts: [], nodes: [], sources: [], markup: [] };

  class Param {
    constructor(v) { this.value = v; this.targets = []; }
    setTargetAtTime(v, t, tc) { this.targets.push([v, t, tc]); }
  }
  class Node {
    constructor() { this.connections = []; }
    connect(to, out, input) { this.connections.push([to, out, input]); return to; }
    disconnect() { this.connections = []; }
  }

  class AudioContext {
    constructor(opts = {}) {
      this.opts = opts;
      this.sampleRate = opts.sampleRate || 48000;
      this.currentTime = 0;
      this.state = 'suspended';
      this.closed = false;
      this.destination = new Node();
      this.modules = [];
      this.audioWorklet = {
        addModule: async (url) => {
          this.modules.push(url);
          await turn();
          if (moduleFails) throw new Error(moduleFails);
        }
      };
      log.contexts.push(this);
    }
    async resume() { await turn(); this.state = 'running'; }
    async close() { this.closed = true; }
    createGain() { const g = new Node(); g.gain = new Param(1); return g; }
    createBuffer(channels, length, rate) {
      const data = Array.from({ length: channels }, () => new Float32Array(length));
      return { numberOfChannels: channels, length, sampleRate: rate, getChannelData: (c) => data[c] };
    }
    createBufferSource() {
      const s = new Node();
      s.started = null;
      s.stopped = false;
      s.start = (when) => { s.started = when; };
      s.stop = () => { if (s.stopped) throw new Error('already stopped'); s.stopped = true; };
      log.sources.push(s);
      return s;
    }
    createMediaStreamSource(stream) { const s = new Node(); s.stream = stream; log.sources.push(s); return s; }
    async decodeAudioData(bytes) {
      await turn();
      const head = new TextDecoder().decode(new Uint8Array(bytes).slice(0, 4));
      if (head !== 'RIFF') throw new Error('Unable to decode audio data');
      return this.createBuffer(2, 1000, this.sampleRate);
    }
  }

  class AudioWorkletNode extends Node {
    constructor(ctx, name, opts) {
      super();
      this.ctx = ctx;
      this.name = name;
      this.opts = opts;
      this.posted = [];
      this.port = { postMessage: (m) => this.posted.push(structuredClone(m)), onmessage: null };
      log.nodes.push(this);
    }
  }

  // Page elements: text goes in as text; markup would be recorded as a fault.
  function element(props = {}) {
    const listeners = {};
    const classes = new Set();
    const e = {
      textContent: '',
      value: '',
      clicks: 0,
      classList: {
        toggle: (c, on) => { if (on) classes.add(c); else classes.delete(c); },
        contains: (c) => classes.has(c),
        add: (c) => classes.add(c),
        remove: (c) => classes.delete(c)
      },
      addEventListener: (type, fn) => { (listeners[type] = listeners[type] || []).push(fn); },
      fire: (type) => (listeners[type] || []).forEach((fn) => fn({ type })),
      click: () => { e.clicks++; e.fire('click'); }
    };
    Object.defineProperties(e, Object.getOwnPropertyDescriptors(props));
    Object.defineProperty(e, 'innerHTML', { set: (v) => { log.markup.push(v); }, get: () => '' });
    return e;
  }

  const source = element({
    value: 'loop',
    options: [{ value: 'loop', text: 'Drum loop' }, { value: 'pink', text: 'Pink noise' }, { value: 'file', text: 'Audio file…' }],
    get selectedIndex() { return this.options.findIndex((o) => o.value === this.value); }
  });
  const els = { source, play: element(), monitor: element({ value: '0' }), status: element(), file: element({ files: [] }) };

  const tracks = [];
  const navigator = {
    mediaDevices: {
      getUserMedia: async (constraints) => {
        log.userMedia = constraints;
        await turn();
        if (mediaFails) throw new Error(mediaFails);
        const t = { stopped: false, stop() { this.stopped = true; } };
        tracks.push(t);
        return { getTracks: () => [t] };
      }
    }
  };

  const globals = { AudioContext, AudioWorkletNode, navigator, location: { search }, TextDecoder };
  return { globals, els, log, tracks };
}

// A file as the file input gives it.
export function fakeFile(name, text) {
  const bytes = new TextEncoder().encode(text);
  return { name, arrayBuffer: async () => bytes.buffer.slice(0) };
}

export const settle = async (n = 20) => { for (let i = 0; i < n; i++) await turn(); };
