'use strict';
// The page around the simulation: paints its frames, passes keys, clicks
// and files in, and keeps its log. The simulation runs in neurotank.wasm;
// everything it shows or says comes through `Module.page`.

// eslint-disable-next-line no-unused-vars, no-var
var Module = (function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('tank');
  const context = canvas.getContext('2d');
  const status = document.getElementById('status');
  const notes = document.getElementById('notes');
  const errors = document.getElementById('errors');
  const logview = document.getElementById('log');
  const shownlines = 500;  // in the log area; the download has them all
  const lines = [];
  let data = [];  // the data file's lines: its head, then a row a generation
  let image = null;
  let app = 0;
  let module = null;

  function offer(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  // The log area takes new lines once per animation frame: flat out, a
  // generation can end many times a second.
  const pending = [];
  function showlines() {
    const atbottom = logview.scrollTop + logview.clientHeight >= logview.scrollHeight - 4;
    const batch = document.createDocumentFragment();
    for (const text of pending.splice(0).slice(-shownlines)) {
      const div = document.createElement('div');
      div.textContent = text;
      batch.appendChild(div);
    }
    logview.appendChild(batch);
    while (logview.childElementCount > shownlines) logview.firstElementChild.remove();
    if (atbottom) logview.scrollTop = logview.scrollHeight;
  }

  const page = {
    paint(pixels, width, height) {
      if (!image || image.width !== width || image.height !== height) {
        canvas.width = width;
        canvas.height = height;
        image = context.createImageData(width, height);
      }
      image.data.set(pixels);
      context.putImageData(image, 0, 0);
    },
    line(text) {
      console.log(text);
      lines.push(text);
      pending.push(text);
      if (pending.length === 1) requestAnimationFrame(showlines);
    },
    title(text) {
      document.title = text;
      status.textContent = text;
    },
    data(text, fresh) {
      if (fresh) data = [];
      data.push(text);
    },
    note(text) {
      console.info(text);
      notes.textContent = (notes.textContent ? notes.textContent + '\n' : '') + text;
    },
    error(text) {
      console.warn(text);
      errors.textContent = text;
    },
    offer(name, bytes) {
      offer(name, new Blob([bytes], { type: 'text/plain' }));
    },
  };

  // Strings for the simulation live in its memory while it reads them.
  function withstring(text, use) {
    const size = module.lengthBytesUTF8(text) + 1;
    const at = module._malloc(size);
    module.stringToUTF8(text, at, size);
    try {
      return use(at);
    } finally {
      module._free(at);
    }
  }

  // A failure inside the simulation (it ran out of memory, say) leaves a
  // state nobody can trust: the page stops it and says so plainly.
  function guarded(call) {
    try {
      return call();
    } catch (e) {
      if (app) {
        errors.textContent = `neurotank stopped: ${e.message ?? e}. Reload the page to start again.`;
        console.error(e);
      }
      app = 0;
      return 0;
    }
  }

  // About 12 ms of steps per animation frame with drawing off, so that the
  // page stays responsive; one shown frame per animation frame otherwise.
  const budgetms = 12;
  function animate() {
    if (app && guarded(() => module._neurotank_tick(app, budgetms))) requestAnimationFrame(animate);
  }
  // A bench yields without waiting for the next animation frame.
  function bench() {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      if (app && guarded(() => module._neurotank_tick(app, budgetms))) channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
  }

  // The options come from the URL and are read as the command line's.
  function start() {
    app = withstring(location.search.replace(/^\?/, ''), (q) => module._neurotank_start(q));
    if (!app) return;
    status.textContent = 'neurotank: generation 0';
    (params.has('bench') ? bench : animate)();
  }

  // Keys go in as the characters they type; the simulation's key table
  // says which mean something.
  // Key v and the Record button: the canvas as the browser shows it, by its
  // MediaRecorder, offered as a .webm file when stopped.
  let recorder = null;
  const recordbutton = document.getElementById('record');
  function record() {
    if (recorder) {
      recorder.stop();
      return;
    }
    const chunks = [];
    recorder = new MediaRecorder(canvas.captureStream(60), { mimeType: 'video/webm' });
    recorder.ondataavailable = (e) => e.data.size && chunks.push(e.data);
    recorder.onstop = () => {
      recorder = null;
      recordbutton.textContent = 'Record';
      offer('neurotank.webm', new Blob(chunks, { type: 'video/webm' }));
    };
    recorder.start(1000);
    recordbutton.textContent = 'Stop recording';
  }
  recordbutton.addEventListener('click', record);
  // The brain view is key b's: the button presses it.
  document.getElementById('brain').addEventListener('click', () => {
    if (app) guarded(() => module._neurotank_key(app, 'b'.codePointAt(0), 0));
  });
  addEventListener('keydown', (e) => {
    if (!app || e.ctrlKey || e.metaKey || e.altKey || [...e.key].length !== 1) return;
    if ((e.key === 'v' || e.key === 'V') && !e.repeat) record();
    if (guarded(() => module._neurotank_key(app, e.key.codePointAt(0), e.repeat ? 1 : 0))) e.preventDefault();
  });

  function at(e) {
    const box = canvas.getBoundingClientRect();
    return [Math.floor(((e.clientX - box.left) * canvas.width) / box.width),
            Math.floor(((e.clientY - box.top) * canvas.height) / box.height)];
  }
  canvas.addEventListener('pointermove', (e) => app && guarded(() => module._neurotank_pointer(app, ...at(e))));
  canvas.addEventListener('pointerdown', (e) => {
    if (app && e.button === 0) guarded(() => module._neurotank_click(app, ...at(e)));
  });

  // The desktop programs' limit for a tank file, checked before reading.
  const largesttank = 256 * 1024 * 1024;
  async function load(file) {
    if (!app) return;
    errors.textContent = '';
    if (file.size > largesttank) {
      errors.textContent = `cannot load ${file.name}: larger than ${largesttank} bytes`;
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const at = module._malloc(Math.max(bytes.length, 1));
    module.HEAPU8.set(bytes, at);
    try {
      guarded(() => withstring(file.name, (name) => module._neurotank_load(app, name, at, bytes.length)));
    } finally {
      guarded(() => module._free(at));
    }
  }
  const input = document.getElementById('load');
  input.addEventListener('change', () => {
    if (input.files.length) load(input.files[0]);
    input.value = '';
  });
  addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dropping');
  });
  addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    if (e.dataTransfer.files.length) load(e.dataTransfer.files[0]);
  });

  document.getElementById('download-data').addEventListener('click', () => {
    offer('neurotank-data.csv', new Blob([data.map((l) => l.replace(/\n$/, '') + '\n').join('')], { type: 'text/csv' }));
  });
  document.getElementById('download-phylogeny').addEventListener('click', () => {
    if (app) guarded(() => module._neurotank_phylogeny(app));
  });
  document.getElementById('download-log').addEventListener('click', () => {
    offer('neurotank.log', new Blob([lines.map((l) => l + '\n').join('')], { type: 'text/plain' }));
  });

  return {
    page,
    onRuntimeInitialized() {
      module = Module;
      start();
    },
  };
})();
