// The page's side of the web host (page_bridge.h): the canvas, the keys and pads, the sound
// card's output through an AudioWorklet, the saves in the browser's local storage, full screen.
// Everything lives in window.korvelt, where the tests read it too.
var korvelt = (function () {
    const canvas = document.getElementById("screen");
    const context = canvas.getContext("2d");
    const noteBox = document.getElementById("note");
    const settings = window.korveltSettings || {};
    let picture = null;

    const k = {
        keys: [],            // key events not yet taken by the program
        lostFocus: false,
        framesShown: 0,
        firstFrameMs: null,  // performance.now() at the first frame shown
        frames: [],          // the frame log's lines, when settings.frameLog
        frameTimes: [],      // performance.now() at each frame, when settings.frameTimes
        exitCode: null,
        note: "",
    };

    k.present = function (pixels, width, height) {
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
            picture = null;
        }
        if (picture === null) picture = context.createImageData(width, height);
        picture.data.set(pixels);
        context.putImageData(picture, 0, 0);
    };

    k.showNote = function (text) {
        k.note = text;
        noteBox.textContent = text;
    };

    k.frame = function (number, line) {
        k.framesShown = number;
        const now = performance.now();
        if (k.firstFrameMs === null) k.firstFrameMs = now;
        if (line !== "") k.frames.push(line);
        if (settings.frameTimes) k.frameTimes.push(now);
    };

    k.ended = function (code) {
        k.exitCode = code;
        k.showNote(code === 0 ? "The game has ended. Reload the page to play again."
                              : "The game has ended (exit code " + code + "). Reload the page to play again.");
    };

    k.toggleFullScreen = function () {
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        else if (canvas.parentElement.requestFullscreen) canvas.parentElement.requestFullscreen().catch(() => {});
    };

    k.pads = function () {
        return navigator.getGamepads ? navigator.getGamepads() : [];
    };

    // ---- Keys: by KeyboardEvent.code, the program maps them (page_keys.cpp) ----------
    // The browser keeps these for itself: reload, its developer tools.
    const browserKeys = new Set(["F5", "F12"]);
    function onKey(event, down) {
        if (browserKeys.has(event.code) || event.metaKey) return;
        event.preventDefault();
        k.keys.push({ code: event.code, down: down, repeat: event.repeat, alt: event.altKey });
        if (down) k.sound.start();
    }
    window.addEventListener("keydown", (event) => onKey(event, true));
    window.addEventListener("keyup", (event) => onKey(event, false));
    window.addEventListener("blur", () => { k.lostFocus = true; });
    window.addEventListener("pointerdown", () => { canvas.focus(); k.sound.start(); });

    // ---- Sound: the card's samples at its own rate, resampled in the worklet ----------
    // The worklet's code, given to it as a module of its own.
    function cardProcessor() {
        class CardProcessor extends AudioWorkletProcessor {
            constructor() {
                super();
                this.chunks = [];        // [Float32Array, rate]
                this.offset = 0;         // within the first chunk, fractional
                this.buffered = 0;       // samples queued
                this.received = 0;
                this.consumed = 0;
                this.lastReport = 0;
                this.last = 0;
                this.port.onmessage = (event) => {
                    const samples = event.data.samples;
                    this.chunks.push([samples, event.data.rate]);
                    this.buffered += samples.length;
                    this.received += samples.length;
                    // More than a quarter of a second behind: the oldest goes, to keep
                    // the sound with the picture.
                    while (this.buffered > event.data.rate / 4 && this.chunks.length > 1) {
                        const dropped = this.chunks.shift()[0];
                        this.buffered -= dropped.length - Math.floor(this.offset);
                        this.offset = 0;
                    }
                };
            }
            process(inputs, outputs) {
                const out = outputs[0][0];
                for (let i = 0; i < out.length; ++i) {
                    if (this.chunks.length === 0) { out[i] = 0; continue; }
                    const [samples, rate] = this.chunks[0];
                    const at = Math.floor(this.offset);
                    const frac = this.offset - at;
                    const next = at + 1 < samples.length ? samples[at + 1]
                               : this.chunks.length > 1 ? this.chunks[1][0][0] : samples[at];
                    out[i] = samples[at] + (next - samples[at]) * frac;
                    this.offset += rate / sampleRate;
                    const whole = Math.floor(this.offset);
                    if (whole > at) {
                        this.consumed += whole - at;
                        this.buffered -= Math.min(whole, samples.length) - at;
                    }
                    if (this.offset >= samples.length) {
                        this.offset -= samples.length;
                        this.chunks.shift();
                    }
                }
                if (currentTime - this.lastReport > 0.1) {
                    this.lastReport = currentTime;
                    this.port.postMessage({ received: this.received, consumed: this.consumed });
                }
                return true;
            }
        }
        registerProcessor("korvelt-card", CardProcessor);
    }

    k.sound = {
        state: "off",   // off (not started yet), starting, on, none (no sound device), failed
        sent: 0,        // samples the program handed to the worklet
        received: 0,    // samples the worklet has taken in
        consumed: 0,    // samples it has played
        context: null,
        node: null,
        start() {
            const sound = k.sound;
            if (sound.state !== "off") return;
            const Context = window.AudioContext || window.webkitAudioContext;
            if (!Context || settings.sound === false) { sound.state = "none"; return; }
            sound.state = "starting";
            try {
                sound.context = new Context();
            } catch (error) {
                sound.state = "none";
                return;
            }
            if (!sound.context.audioWorklet) { sound.state = "none"; return; }
            // A data: URL, which a page opened from a file may load as well as a served one.
            const code = "(" + cardProcessor.toString() + ")();";
            const url = "data:text/javascript;base64," + btoa(code);
            sound.context.audioWorklet.addModule(url).then(() => {
                sound.node = new AudioWorkletNode(sound.context, "korvelt-card",
                                                  { numberOfInputs: 0, outputChannelCount: [1] });
                sound.node.port.onmessage = (event) => {
                    sound.received = event.data.received;
                    sound.consumed = event.data.consumed;
                };
                sound.node.connect(sound.context.destination);
                sound.state = "on";
                return sound.context.resume();
            }).catch(() => { sound.state = "failed"; });
        },
        // The card's 16-bit mode is quieter than its 8-bit one (the mixer's sum times 32);
        // each is brought to where one full voice is at half of full scale, as the window does.
        play(samples, rate, sixteen) {
            const sound = k.sound;
            if (sound.state !== "on") return;
            const gain = (sixteen ? 4 : 0.5) / 32768;
            const out = new Float32Array(samples.length);
            for (let i = 0; i < samples.length; ++i) {
                const v = samples[i] * gain;
                out[i] = v > 0.85 ? 0.85 + (v - 0.85) / (1 + (v - 0.85) * 8)
                       : v < -0.85 ? -0.85 + (v + 0.85) / (1 - (v + 0.85) * 8) : v;
            }
            sound.sent += out.length;
            sound.node.port.postMessage({ samples: out, rate: rate }, [out.buffer]);
        },
        hold(held) {
            const context = k.sound.context;
            if (context === null || k.sound.state !== "on") return;
            (held ? context.suspend() : context.resume()).catch(() => {});
        },
    };

    // ---- Saves: the game's folder kept in the browser's local storage ------------------
    // Each file under the folder is one item, its bytes in base64, under "korvelt" and its
    // path. Local storage is written at once, so what the game wrote is kept even when the
    // page is left a moment later.
    const storePrefix = "korvelt";
    function toBase64(bytes) {
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);
    }
    function files(dir, out) {
        for (const name of FS.readdir(dir)) {
            if (name === "." || name === "..") continue;
            const path = dir + "/" + name;
            const mode = FS.stat(path).mode;
            if (FS.isDir(mode)) files(path, out);
            else if (FS.isFile(mode)) out.push(path);
        }
        return out;
    }
    k.saves = {
        busy: false,   // never: local storage answers at once
        error: null,
        dir: null,
        mount(dir) {
            FS.mkdir(dir);
            k.saves.dir = dir;
        },
        // load: the store into the folder; otherwise the folder into the store, the items of
        // files no longer there taken out. Without local storage (storage turned off) the game
        // plays on and keeps nothing.
        sync(load) {
            const saves = k.saves;
            saves.error = null;
            try {
                const prefix = storePrefix + saves.dir + "/";
                const stored = [];
                for (let i = 0; i < localStorage.length; ++i) {
                    const key = localStorage.key(i);
                    if (key.startsWith(prefix)) stored.push(key);
                }
                if (load) {
                    for (const key of stored) {
                        const path = key.substring(storePrefix.length);
                        FS.mkdirTree(path.substring(0, path.lastIndexOf("/")));
                        FS.writeFile(path, Uint8Array.from(atob(localStorage.getItem(key)), (c) => c.charCodeAt(0)));
                    }
                    return;
                }
                const present = new Set();
                for (const path of files(saves.dir, [])) {
                    present.add(storePrefix + path);
                    localStorage.setItem(storePrefix + path, toBase64(FS.readFile(path)));
                }
                for (const key of stored) if (!present.has(key)) localStorage.removeItem(key);
            } catch (error) {
                saves.error = String(error);
            }
        },
    };
    // Leaving the page is its close button: once the game has shown its menu and until it
    // ends, it writes its settings and high scores (web_main.cpp), and they go to the store.
    // (A game that has ended has written its own; a scripted one, like the headless host's,
    // writes only what its script has it write.)
    k.leaving = function () {
        if (k.framesShown === 0 || k.exitCode !== null || settings.script) return;
        Module._korvelt_leaving();
        k.saves.sync(false);
    };
    window.addEventListener("pagehide", () => k.leaving());

    k.showNote("Loading...");
    return k;
})();
window.korvelt = korvelt;
// The program's WebAssembly comes in the page, gzip-compressed (make_page.py): unpacked by
// the browser and instantiated here.
Module.instantiateWasm = function (imports, receiveInstance) {
    const packed = Uint8Array.from(atob(korveltWasm), (c) => c.charCodeAt(0));
    const unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
    new Response(unpacked).arrayBuffer()
        .then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then((result) => receiveInstance(result.instance, result.module))
        .catch((error) => korvelt.showNote("This browser cannot run the game: " + error));
    return {};
};
Module.print = (text) => console.log(text);
Module.printErr = (text) => console.error(text);
Module.onRuntimeInitialized = () => korvelt.showNote("");
