// The preview page: Effect Controls generated from the parameters the module registered, the
// frame, and the "Information" panel. Values go to the server one batch at a time; while a
// request is out, later changes are gathered (the newest value of each parameter wins) and sent
// when it is answered, so the frame always follows the last change.
"use strict";

const $ = (id) => document.getElementById(id);
const state = {
  controls: null,        // /api/controls
  rows: new Map(),       // label -> {row, update(text), error}
  pending: new Map(),    // label -> value text not yet sent
  renderWanted: null,    // null, "draft" or "full"
  busy: false,
  rendering: false,      // a render request is in flight
  number: 0,             // the last render (or stop) request's number
  frames: 0,             // frames shown
  drafts: 0,             // of them, drafts
  pointLabel: null,      // the point that a click on the frame sets
};

function post(url, fields) {
  const body = new URLSearchParams();
  for (const [k, v] of fields) body.append(k, v);
  return fetch(url, { method: "POST", body,
    headers: { "Content-Type": "application/x-www-form-urlencoded" } });
}

function decimals(p) { return p > 0 ? Number("1e-" + p) : 1; }

// ---- controls ----

function makeRow(c, parent) {
  const row = document.createElement("div");
  row.className = "row";
  row.dataset.label = c.label;
  row.dataset.index = c.index;
  row.dataset.type = c.type;
  const name = document.createElement("label");
  name.className = "name";
  name.textContent = c.label;
  name.title = c.label;
  const widgets = document.createElement("div");
  widgets.className = "widgets";
  const error = document.createElement("div");
  error.className = "error";
  row.append(name, widgets, error);
  parent.append(row);
  const entry = { row, error, inputs: [], update: () => {} };
  const add = (el) => { widgets.append(el); entry.inputs.push(el); return el; };
  const changed = (text, full) => queueChange(c.label, text, full);

  if (c.type === "slider" || c.type === "fixed_slider" || c.type === "angle") {
    const range = add(document.createElement("input"));
    range.type = "range";
    const box = add(document.createElement("input"));
    box.type = "number";
    box.step = "any";
    const lo = c.slider ? c.slider[0] : (c.valid ? c.valid[0] : -360);
    const hi = c.slider ? c.slider[1] : (c.valid ? c.valid[1] : 360);
    range.min = lo; range.max = hi;
    range.step = c.type === "angle" ? 1 : decimals(c.precision);
    if (c.valid) { box.min = c.valid[0]; box.max = c.valid[1]; }
    range.addEventListener("input", () => { box.value = range.value; changed(range.value, false); });
    range.addEventListener("change", () => { box.value = range.value; changed(range.value, true); });
    box.addEventListener("change", () => { range.value = box.value; changed(box.value, true); });
    entry.update = (t) => { box.value = t; range.value = t; };
  } else if (c.type === "popup") {
    const select = add(document.createElement("select"));
    c.choices.forEach((name, i) => {
      const o = document.createElement("option");
      o.value = name; o.textContent = name; select.append(o);
    });
    select.addEventListener("change", () => changed(select.value, true));
    entry.update = (t) => {
      const i = c.choices.findIndex((n) => n.toLowerCase() === t.toLowerCase());
      select.value = i >= 0 ? c.choices[i] : (c.choices[Number(t) - 1] || select.value);
    };
  } else if (c.type === "checkbox") {
    const box = add(document.createElement("input"));
    box.type = "checkbox";
    const text = document.createElement("span");
    text.textContent = c.text || "";
    widgets.append(text);
    box.addEventListener("change", () => changed(box.checked ? "on" : "off", true));
    entry.update = (t) => { box.checked = t === "on"; };
  } else if (c.type === "color") {
    const pick = add(document.createElement("input"));
    pick.type = "color";
    const hex = document.createElement("span");
    hex.className = "note";
    widgets.append(hex);
    pick.addEventListener("input", () => changed(pick.value.toUpperCase(), false));
    pick.addEventListener("change", () => changed(pick.value.toUpperCase(), true));
    entry.update = (t) => {
      const m = /^#([0-9A-Fa-f]{6})$/.exec(t);
      if (m) pick.value = "#" + m[1].toLowerCase();
      hex.textContent = t;
    };
  } else if (c.type === "point") {
    const box = add(document.createElement("input"));
    box.type = "text";
    const pick = add(document.createElement("input"));
    pick.type = "radio";
    pick.name = "point-pick";
    pick.title = "a click on the frame sets this point";
    const hint = document.createElement("span");
    hint.className = "note";
    hint.textContent = "click the frame";
    widgets.append(hint);
    if (!state.pointLabel) { state.pointLabel = c.label; pick.checked = true; }
    pick.addEventListener("change", () => { if (pick.checked) state.pointLabel = c.label; showPointHint(); });
    box.addEventListener("change", () => changed(box.value, true));
    entry.update = (t) => { box.value = t; };
  } else if (c.type === "layer" || c.type === "path") {
    const note = document.createElement("span");
    note.className = "note";
    note.textContent = c.type === "layer" ? "a layer: give it with --layer on the command line"
                                          : "a mask path: give it with --mask on the command line";
    widgets.append(note);
  }
  state.rows.set(c.label, entry);
  entry.update(c.value);
}

function buildControls(controls) {
  const form = $("controls");
  const stack = [form];
  for (const c of controls.params) {
    const parent = stack[stack.length - 1];
    if (c.type === "group_start") {
      const set = document.createElement("fieldset");
      set.dataset.label = c.label;
      const legend = document.createElement("legend");
      legend.textContent = "\u25BE " + c.label;
      legend.addEventListener("click", () => {
        set.classList.toggle("closed");
        legend.textContent = (set.classList.contains("closed") ? "\u25B8 " : "\u25BE ") + c.label;
      });
      set.append(legend);
      parent.append(set);
      stack.push(set);
    } else if (c.type === "group_end") {
      if (stack.length > 1) stack.pop();
    } else if (c.type === "no_data" && c.custom_ui) {
      continue;  // the "Information" panel, drawn by the module above
    } else {
      makeRow(c, parent);
    }
  }
  applyEnabled(Object.fromEntries(controls.params.map((c) => [c.label, c.enabled])));
}

function applyEnabled(enabled) {
  for (const [label, entry] of state.rows) {
    const on = enabled[label] !== false;
    entry.row.classList.toggle("greyed", !on);
    for (const el of entry.inputs) el.disabled = !on;
  }
}

function applyState(s) {
  for (const [label, text] of Object.entries(s.values)) {
    const entry = state.rows.get(label);
    if (entry && !state.pending.has(label)) { entry.update(text); entry.error.textContent = ""; }
  }
  applyEnabled(s.enabled);
}

// ---- requests ----

function queueChange(label, text, full) {
  state.pending.set(label, text);
  state.renderWanted = full || state.renderWanted === "full" ? "full" : "draft";
  // The frame in flight shows the old values: the server stops it (it answers 409), and the
  // new values go next.
  if (state.rendering) post("/api/stop", [["n", String(++state.number)]]).catch(() => {});
  pump();
}

async function pump() {
  if (state.busy) return;
  if (state.pending.size === 0 && !state.renderWanted) return;
  state.busy = true;
  document.body.dataset.busy = "1";
  try {
    if (state.pending.size) {
      const batch = new Map(state.pending);
      state.pending.clear();
      const res = await post("/api/set", batch);
      const body = await res.json();
      if (res.ok) {
        for (const label of batch.keys()) state.rows.get(label).error.textContent = "";
        applyState(body);
      } else {
        const entry = body.label && state.rows.get(body.label);
        if (entry) entry.error.textContent = body.error;
        else $("request-error").textContent = body.error;
        // Nothing of the batch was set: the others go again without the refused one.
        for (const [label, text] of batch)
          if (label !== body.label && !state.pending.has(label)) state.pending.set(label, text);
        if (state.pending.size === 0 && state.frames > 0 && state.renderWanted !== "full")
          state.renderWanted = null;
      }
    }
    if (state.renderWanted && state.pending.size === 0) {
      const draft = state.renderWanted === "draft";
      state.renderWanted = null;
      await renderFrame(draft);
    }
  } catch (e) {
    $("request-error").textContent = String(e);
  } finally {
    state.busy = false;
    document.body.dataset.busy = state.pending.size || state.renderWanted ? "1" : "0";
    if (state.pending.size || state.renderWanted) pump();
  }
}

async function renderFrame(draft) {
  const n = ++state.number;
  $("render-info").textContent = draft ? "rendering a draft\u2026" : "rendering\u2026";
  state.rendering = true;
  let res;
  try {
    res = await post("/api/render", [["n", String(n)], ["draft", draft ? "1" : "0"]]);
  } finally {
    state.rendering = false;
  }
  if (res.status === 409) return;  // a newer request was answered instead
  if (!res.ok) {
    const body = await res.json();
    $("render-info").textContent = "render failed";
    $("request-error").textContent = body.error;
    return;
  }
  const blob = await res.blob();
  const frame = $("frame");
  const old = frame.src;
  await new Promise((resolve) => {
    frame.onload = frame.onerror = resolve;
    frame.src = URL.createObjectURL(blob);
  });
  if (old && old.startsWith("blob:")) URL.revokeObjectURL(old);
  frame.dataset.kind = draft ? "draft" : "full";
  frame.dataset.number = String(n);
  state.frames += 1;
  if (draft) state.drafts += 1;
  document.body.dataset.frames = String(state.frames);
  document.body.dataset.drafts = String(state.drafts);
  const ds = res.headers.get("X-Downsample");
  $("render-info").textContent = res.headers.get("X-Frame-Size") +
    (ds === "1" ? " at full resolution" : " at 1/" + ds + " resolution (draft)") +
    ", rendered in " + res.headers.get("X-Render-Ms") + " ms";
  $("request-error").textContent = "";
}

// ---- the frame: points ----

function showPointHint() {
  $("point-hint").textContent = state.pointLabel
    ? "A click on the frame sets \u201C" + state.pointLabel + "\u201D." : "";
}

$("frame").addEventListener("click", (ev) => {
  if (!state.pointLabel || !state.controls) return;
  const entry = state.rows.get(state.pointLabel);
  if (entry && entry.row.classList.contains("greyed")) return;
  const f = $("frame");
  const [lw, lh] = state.controls.layer;
  const x = Math.round((ev.offsetX / f.clientWidth) * lw);
  const y = Math.round((ev.offsetY / f.clientHeight) * lh);
  const text = x + "," + y;
  entry.update(text);
  queueChange(state.pointLabel, text, true);
});

// ---- the "Information" panel ----

let hoverBusy = false, hoverNext = null;
async function hover(x, y) {
  hoverNext = [x, y];
  if (hoverBusy) return;
  hoverBusy = true;
  try {
    while (hoverNext) {
      const [hx, hy] = hoverNext;
      hoverNext = null;
      const res = await post("/api/panel/hover", [["x", String(hx)], ["y", String(hy)]]);
      if (res.ok) setPanel(URL.createObjectURL(await res.blob()));
    }
  } finally { hoverBusy = false; }
}

function setPanel(url) {
  const p = $("panel");
  const old = p.src;
  p.src = url;
  if (old && old.startsWith("blob:")) URL.revokeObjectURL(old);
}

function panelXY(ev) {
  const p = $("panel");
  return [Math.floor(ev.offsetX * p.naturalWidth / p.clientWidth),
          Math.floor(ev.offsetY * p.naturalHeight / p.clientHeight)];
}

$("panel").addEventListener("mousemove", (ev) => hover(...panelXY(ev)));
$("panel").addEventListener("mouseleave", () => hover(-1, -1));
$("panel").addEventListener("click", async (ev) => {
  const [x, y] = panelXY(ev);
  const res = await post("/api/panel/click", [["x", String(x)], ["y", String(y)]]);
  const body = await res.json();
  if (!res.ok) { $("request-error").textContent = body.error; return; }
  setPanel(body.panel);
  if (body.help) window.open(body.help, "_blank");
  if (body.dialog) showDialog(body.dialog);
  for (const t of body.opened)
    if (/^https?:\/\//.test(t.target)) window.open(t.target, "_blank", "noopener");
});

function showDialog(src) {
  $("dialog").src = src;
  $("dialog-box").hidden = false;
}
$("dialog-close").addEventListener("click", () => { $("dialog-box").hidden = true; });
$("show-about").addEventListener("click", () => showDialog("/api/about.png?t=" + Date.now()));
// The preset and the command line are of the values set so far: they wait for changes in flight.
function whenIdle() {
  return new Promise((resolve) => {
    const check = () => (window.preview.idle() ? resolve() : setTimeout(check, 30));
    check();
  });
}
$("download-preset").addEventListener("click", (ev) => {
  if (window.preview.idle()) return;
  ev.preventDefault();
  whenIdle().then(() => $("download-preset").click());
});
$("show-command").addEventListener("click", async () => {
  await whenIdle();
  const res = await fetch("/api/command");
  const pre = $("command");
  pre.textContent = await res.text();
  pre.hidden = false;
});

// ---- start ----

async function start() {
  const res = await fetch("/api/controls");
  state.controls = await res.json();
  $("effect-name").textContent = state.controls.module;
  document.title = state.controls.module + " \u2014 Tessaline preview";
  buildControls(state.controls);
  showPointHint();
  $("panel").src = "/api/panel.png";
  state.renderWanted = "full";
  await pump();
  document.body.dataset.ready = "1";
}

window.preview = {
  idle: () => !state.busy && state.pending.size === 0 && !state.renderWanted,
  state,
};
start();
