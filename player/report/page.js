// The report page's script: reads the run's data from the page and draws the
// header, the timeline, the texts and the plots for the frames in view.
//
// Everything drawn along frames is redrawn for the frames in view only, with
// at most one element per pixel column and series: marks are runs of frames,
// merged when they fall on the same pixels; values are their changes, and a
// plot takes the lowest and highest value of each pixel column. A long
// recording therefore costs what the window is wide, not what the run is
// long. The first drawing is done before the page's load event, so that a
// browser that prints the page's DOM sees it drawn.
(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('report-data').textContent);
  const S = data.strings;
  const facts = data.facts;
  const frameCount = Math.max(1, facts.frames);
  const GUTTER = 200;          // label column, in pixels
  const ROW_HEAD = 18;         // a timeline row's name line
  const LANE_H = 11;           // one lane of marks
  const LANE = 20;             // text lane height
  const PLOT = 74;             // plot height
  const MAX_PLOTS = 24;        // shown at first
  const MAX_LANES_PER_KIND = 12;
  const KINDS = {
    called: {name: 'called', short: 'called'},
    'activated-host': {name: 'activated by host', short: 'in'},
    'activated-link': {name: 'activated by link', short: 'in'},
    fired: {name: 'fired', short: 'out'},
    error: {name: 'error result', short: 'result'},
    exception: {name: 'exception', short: 'exception'},
    console: {name: 'console line', short: 'console'},
    message: {name: 'message sent', short: ''},
    host: {name: 'host action', short: 'host'},
    passed: {name: 'expectation held', short: ''},
    failed: {name: 'expectation failed', short: ''},
    // The device input, as the input manager made it each frame.
    held: {name: 'held', short: '', input: true},
    press: {name: 'pressed', short: '', input: true},
    release: {name: 'released', short: '', input: true},
    repeat: {name: 'repeated', short: '', input: true},
    move: {name: 'moved', short: '', input: true},
    'wheel-up': {name: 'wheel up', short: '', input: true},
    'wheel-down': {name: 'wheel down', short: '', input: true},
  };

  const $ = (id) => document.getElementById(id);
  const esc = (t) => String(t).replace(/[&<>"]/g, (c) =>
    ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);
  const quote = (t) => '"' + t + '"';

  // --- the data, arranged for drawing ----------------------------------------

  function undelta(deltas) {
    const out = new Array(deltas.length);
    let f = 0;
    for (let i = 0; i < deltas.length; ++i) out[i] = f += deltas[i];
    return out;
  }
  const rows = data.rows.map((r, i) => ({index: i, name: r.name, block: r.block || '',
                                          kind: r.kind || (r.block ? 'instance' : 'other'),
                                          marks: [], passed: [], failed: []}));
  for (const m of data.marks) rows[m.r].marks.push({kind: m.k, label: S[m.l], count: m.n, runs: m.f});
  for (const p of data.passed) {
    rows[p.r].passed.push({label: S[p.e], line: p.line, count: p.n, runs: p.f});
  }
  const failures = data.failed.map(([frame, r, name, line, expected, came]) => ({
    frame, row: rows[r], name: S[name], line, expected: S[expected], came: S[came],
    text: quote(S[name]) + ' (line ' + line + '): expected ' + S[expected] + ', came ' + S[came],
  }));
  for (const f of failures) f.row.failed.push(f);
  const ORDER = Object.keys(KINDS);
  const instances = new Map(((data.composition || {}).instances || []).map((i) => [i.name, i]));
  // Lanes of an instance: its calls, then its inputs and its outputs in the
  // order of its pins, then the rest by kind.
  const RANK = {called: 0, 'activated-host': 1, 'activated-link': 1, fired: 2};
  const rank = (kind) => (kind in RANK ? RANK[kind] : 3 + ORDER.indexOf(kind));
  function pinIndex(row, m) {
    const instance = instances.get(row.name);
    if (!instance) return -1;
    const pins = m.kind.startsWith('activated') ? instance.inputs : m.kind === 'fired' ? instance.outputs : null;
    return pins ? pins.indexOf(m.label) : -1;
  }
  const byText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  // A device's lanes, one per key, button or axis, in the order they were
  // first used; a lane's "held" runs first, so its events are drawn over them.
  function deviceLanes(row) {
    const lanes = new Map();
    row.marks.forEach((m, i) => {
      if (!lanes.has(m.label)) lanes.set(m.label, {kind: 'input', title: m.label, series: [], first: Infinity, seen: i});
      const lane = lanes.get(m.label);
      lane.series.push(m);
      if (m.runs.length) lane.first = Math.min(lane.first, m.runs[0]);
    });
    const out = [...lanes.values()].sort((a, b) => a.first - b.first || a.seen - b.seen);
    for (const lane of out) lane.series.sort((a, b) => (b.kind === 'held') - (a.kind === 'held'));
    return out;
  }
  for (const row of rows) {
    if (row.kind === 'device') {
      row.lanes = deviceLanes(row);
      continue;
    }
    row.marks.sort((a, b) => rank(a.kind) - rank(b.kind) || pinIndex(row, a) - pinIndex(row, b) ||
                             ORDER.indexOf(a.kind) - ORDER.indexOf(b.kind) || byText(a.label, b.label));
    // A lane per kind and label; a kind with many labels (console texts that
    // differ each time, say) shares one lane, so a row stays readable.
    row.lanes = [];
    const perKind = new Map();
    for (const m of row.marks) perKind.set(m.kind, (perKind.get(m.kind) || 0) + 1);
    const shared = new Map();
    for (const m of row.marks) {
      const kind = m.kind, count = perKind.get(kind);
      if (count <= MAX_LANES_PER_KIND) {
        row.lanes.push({kind, title: (KINDS[kind].short + ' ' + m.label).trim(), series: [m]});
        continue;
      }
      if (!shared.has(kind)) {
        const lane = {kind, title: (KINDS[kind].short || KINDS[kind].name) + ' (' + count + ' texts)', series: []};
        shared.set(kind, lane);
        row.lanes.push(lane);
      }
      shared.get(kind).series.push(m);
    }
    if (row.passed.length || row.failed.length) {
      row.lanes.push({kind: 'passed', title: 'expectations', expectations: true,
                      series: row.passed.map((p) => Object.assign({kind: 'passed'}, p))});
    }
  }
  // Rows as drawn: what went in (the devices) first, then the instances and
  // the rest in the order they came.
  const deviceOrder = (name) => (name === '(keyboard)' ? -2 : name === '(mouse)' ? -1 : parseInt(name.slice(10), 10));
  const shownRows = rows.filter((r) => r.kind === 'device')
    .sort((a, b) => deviceOrder(a.name) - deviceOrder(b.name))
    .concat(rows.filter((r) => r.kind !== 'device'));

  // A value's writes: several may fall in one frame, each kept in its order.
  // Each component of a vector has a scale of its own (lo[c] to hi[c]), so a
  // few pixels' move of y shows beside hundreds of x.
  const series = [];
  function addSeries(rowName, name, v, group, order) {
    const frames = undelta(v.f);
    const s = {id: 's' + series.length, row: rowName, name, frames, group, order};
    if (v.v) {
      s.values = v.v;
      s.lo = [];
      s.hi = [];
      s.flat = [];  // a component that keeps one value: drawn in the middle
      for (const c of v.v) {
        let lo = Infinity, hi = -Infinity;
        for (const x of c) { if (x === null) continue; if (x < lo) lo = x; if (x > hi) hi = x; }
        if (lo === Infinity) { lo = 0; hi = 0; }  // never a finite value
        s.flat.push(lo === hi);
        if (lo === hi) { lo -= 1; hi += 1; }
        s.lo.push(lo);
        s.hi.push(hi);
      }
    } else {
      s.texts = v.t;
    }
    series.push(s);
  }
  for (const v of data.values) {
    const row = rows[v.r];
    const instance = instances.get(row.name);
    const pin = instance ? instance.outputParameters.findIndex((p) => p.name === v.p) : -1;
    addSeries(row.name, v.p, v, row.block === 'Input String' ? 0 : 1, [v.r, pin]);
  }
  data.devices.forEach((d, i) => addSeries('device', d.p, d, 2, [0, i]));
  // Values follow their rows, and within a row the order of its parameters.
  const byPlace = (a, b) => a.group - b.group || a.order[0] - b.order[0] || a.order[1] - b.order[1];
  const plots = series.filter((s) => s.values && new Set(s.frames).size > 1).sort(byPlace);
  const texts = series.filter((s) => s.texts).sort(byPlace);

  // --- the header -----------------------------------------------------------

  function header() {
    const hz = facts.frameMs > 0 ? +(1000 / facts.frameMs).toFixed(2) : '?';
    const counts = Object.entries(data.eventCounts).map(([event, n]) =>
      '<span class="event-count" data-event="' + esc(event) + '" data-count="' + n + '">' +
      n + ' ' + esc(event) + '</span>').join(', ');
    const failedClass = facts.failed > 0 ? 'failed-count' : '';
    let html = '<h1>Report of ' + esc(facts.scenario) + '</h1><table>' +
      '<tr><th>scenario</th><td id="fact-scenario">' + esc(facts.scenario) +
      (facts.live ? ' (a live run)' : '') + '</td></tr>' +
      '<tr><th>module</th><td id="fact-module">' + esc(facts.module) + '</td></tr>' +
      '<tr><th>frames</th><td id="fact-frames" data-frames="' + facts.frames + '">' +
      facts.frames + ' frames of ' + +facts.frameMs.toFixed(3) + ' ms (' + hz + ' Hz)</td></tr>' +
      '<tr><th>expectations</th><td id="fact-expectations" data-passed="' + facts.passed +
      '" data-failed="' + facts.failed + '"><span class="passed-count">' + facts.passed +
      ' passed</span>, <span class="' + failedClass + '">' + facts.failed + ' failed</span></td></tr>';
    if (facts.traceCheck) {
      html += '<tr><th>trace</th><td id="fact-trace">' + esc(facts.traceCheck) + '</td></tr>';
    }
    html += '<tr><th>events</th><td id="fact-events">' + (counts || 'none') + '</td></tr>' +
      '<tr><th>player</th><td id="fact-version">tqplayer ' + esc(facts.version) + '</td></tr></table>';
    if (failures.length) {
      html += '<ul id="failures">' + failures.map((f, i) =>
        '<li class="failure" data-index="' + i + '" data-frame="' + f.frame + '" data-row="' +
        esc(f.row.name) + '">frame ' + f.frame + '  ' + esc(f.row.name) + '  FAILED ' +
        esc(f.text) + '</li>').join('') + '</ul>';
    }
    $('header').innerHTML = html;
    for (const li of document.querySelectorAll('#failures li')) {
      li.addEventListener('click', () => {
        const f = failures[+li.dataset.index];
        focusFrame(f.frame);
        showFailure(f);
      });
    }
    document.querySelector('.legend').innerHTML = Object.entries(KINDS).map(([k, v]) =>
      '<span><i class="k-' + k + '" style="background: var(--' +
      ({'activated-host': 'host', 'activated-link': 'link', host: 'action'}[k] || k) +
      ')"></i>' + v.name + '</span>').join('');
  }

  // --- the view: which frames, and where they are drawn -------------------------

  const view = {start: 0.5, end: frameCount + 0.5, width: 800};
  const minSpan = Math.min(10, frameCount);
  function X(f) { return GUTTER + (f - view.start) / (view.end - view.start) * view.width; }
  function F(x) { return view.start + (x - GUTTER) / view.width * (view.end - view.start); }
  function setView(start, end) {
    let span = Math.max(minSpan, Math.min(frameCount, end - start));
    start = Math.max(0.5, Math.min(start, frameCount + 0.5 - span));
    view.start = start;
    view.end = start + span;
    schedule();
  }
  // The frames in view are kept in the address (#frames=A-B), so a view can
  // be bookmarked, passed on, or opened directly.
  function viewFromAddress() {
    const m = /frames=(\d+)-(\d+)/.exec(location.hash);
    if (!m) return;
    const a = +m[1], b = +m[2];
    if (b >= a) setView(a - 0.5, b + 0.5);
  }
  function viewToAddress() {
    const text = '#frames=' + Math.ceil(view.start) + '-' + Math.floor(view.end);
    if (location.hash === text) return;
    try { history.replaceState(null, '', text); } catch (e) { /* a page without history */ }
  }
  function zoom(factor, atFrame) {
    const at = atFrame === undefined ? (view.start + view.end) / 2 : atFrame;
    const span = (view.end - view.start) * factor;
    const share = (at - view.start) / (view.end - view.start);
    setView(at - share * span, at - share * span + span);
  }
  function pan(frames) { setView(view.start + frames, view.end + frames); }
  function focusFrame(f) {
    const span = Math.min(view.end - view.start, Math.max(minSpan, 40));
    setView(f - span / 2, f + span / 2);
    cursorAt(f);
  }

  // The first run (an even index) that ends at or after frame f.
  function firstRun(runs, f) {
    let lo = 0, hi = runs.length / 2;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (runs[2 * mid] + runs[2 * mid + 1] - 1 < f) lo = mid + 1; else hi = mid;
    }
    return 2 * lo;
  }
  // The last change at or before frame f, or -1.
  function changeAt(frames, f) {
    let lo = 0, hi = frames.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (frames[mid] <= f) lo = mid + 1; else hi = mid;
    }
    return lo - 1;
  }
  function inRuns(runs, f) {
    const i = firstRun(runs, f);
    return i < runs.length && runs[i] <= f;
  }
  function framesText(a, b) { return a === b ? 'frame ' + a : 'frames ' + a + '-' + b; }

  // Rectangles for runs of frames, merged where they meet on screen.
  function runRects(runs, y, h, attrs, title) {
    let out = '', cur = null;
    const left = GUTTER, right = GUTTER + view.width;
    const flush = () => {
      if (!cur) return;
      const label = cur.gaps ? 'in frames ' + cur.first + '-' + cur.last : framesText(cur.first, cur.last);
      out += '<rect class="mark ' + attrs.cls + '" x="' + cur.x1.toFixed(1) + '" y="' + y +
        '" width="' + (cur.x2 - cur.x1).toFixed(1) + '" height="' + h + '" data-row="' +
        esc(attrs.row) + '" data-kind="' + attrs.kind + '" data-label="' + esc(attrs.label) +
        '" data-frames="' + (cur.first === cur.last ? cur.first : cur.first + '-' + cur.last) +
        '"><title>' + esc(label + ': ' + title) + '</title></rect>';
    };
    for (let i = firstRun(runs, Math.ceil(view.start)); i < runs.length; i += 2) {
      const s = runs[i], last = runs[i] + runs[i + 1] - 1;
      if (s > view.end) break;
      const x1 = Math.max(left, X(s - 0.5));
      let x2 = Math.min(right, X(last + 0.5));
      if (x2 - x1 < 2) x2 = x1 + 2;
      if (cur && x1 <= cur.x2 + 0.5) {
        cur.x2 = Math.max(cur.x2, x2);
        if (s > cur.last + 1) cur.gaps = true;
        cur.last = Math.min(last, Math.floor(view.end));
        continue;
      }
      flush();
      cur = {x1, x2, first: Math.max(s, Math.ceil(view.start)), last: Math.min(last, Math.floor(view.end))};
    }
    flush();
    return out;
  }

  function rowLabel(y, name, sub, height) {
    return '<rect class="row-back" x="0" y="' + y + '" width="' + (GUTTER - 6) + '" height="' +
      (height - 2) + '"/><text class="label" x="6" y="' + (y + 14) + '">' + esc(name) +
      '</text>' + (sub ? '<text class="sub" x="6" y="' + (y + 27) + '">' + esc(sub) + '</text>' : '');
  }

  function drawAxis() {
    const svg = $('axis');
    const span = view.end - view.start;
    const raw = span / Math.max(1, view.width / 80);
    const p = Math.pow(10, Math.floor(Math.log10(Math.max(1, raw))));
    const step = [1, 2, 5, 10].map((m) => m * p).find((s) => s >= raw) || p * 10;
    let out = '<text class="sub" x="6" y="14">frame</text>';
    for (let f = Math.ceil(view.start / step) * step; f <= view.end; f += step) {
      if (f < 1) continue;
      const x = X(f).toFixed(1);
      out += '<line class="tick" x1="' + x + '" x2="' + x + '" y1="16" y2="22"/>' +
        '<text class="tick" x="' + x + '" y="13" text-anchor="middle">' + f + '</text>';
    }
    svg.setAttribute('height', 24);
    svg.innerHTML = out;
  }

  // A row: its name and block on a header line, then one lane per kind and
  // label (an output, an input, a console text...), then the expectations.
  function rowHeight(row) { return ROW_HEAD + row.lanes.length * LANE_H + 4; }
  function drawTimeline() {
    const svg = $('timeline');
    let out = '', y = 0;
    for (const row of shownRows) {
      const height = rowHeight(row);
      out += '<g class="row' + (row.name === highlighted ? ' highlight' : '') + '" data-row="' +
        esc(row.name) + '">' +
        '<rect class="row-back" x="0" y="' + y + '" width="' + (GUTTER - 6) + '" height="' + (height - 2) +
        '"/><text class="label" x="6" y="' + (y + 13) + '">' + esc(row.name) + '</text>' +
        (row.block ? '<text class="sub" x="' + (GUTTER - 10) + '" y="' + (y + 13) +
          '" text-anchor="end">' + esc(row.block) + '</text>' : '') +
        '<line class="tick" x1="' + GUTTER + '" x2="' + (GUTTER + view.width) + '" y1="' +
        (y + height - 1) + '" y2="' + (y + height - 1) + '"/>';
      row.lanes.forEach((lane, i) => {
        const top = y + ROW_HEAD + i * LANE_H;
        out += '<text class="lane k-' + lane.kind + '" x="' + (GUTTER - 10) + '" y="' + (top + 7) +
          '" text-anchor="end">' + esc(lane.title) + '</text>';
        for (const m of lane.series) {
          // In a device's lane a press takes the upper half and a release
          // the lower, so that a key tapped within a frame shows both.
          const half = (LANE_H - 2) / 2;
          const at = m.kind === 'press' ? [top, half] : m.kind === 'release' ? [top + half, half] : [top, LANE_H - 2];
          out += runRects(m.runs, at[0], at[1],
                          {cls: 'k-' + m.kind, row: row.name, kind: m.kind, label: m.label},
                          m.kind === 'passed' ? 'held ' + quote(m.label) + ' (line ' + m.line + ')'
                                              : KINDS[m.kind].name + ' ' + quote(m.label));
        }
        if (!lane.expectations) return;
        for (const f of row.failed) {
          if (f.frame < view.start || f.frame > view.end) continue;
          const x = X(f.frame);
          out += '<path class="expectation failed" data-row="' + esc(row.name) + '" data-frame="' +
            f.frame + '" data-expectation="' + esc(f.name) + '" data-line="' + f.line +
            '" data-index="' + failures.indexOf(f) + '" d="M' + (x - 5).toFixed(1) + ',' + (top + LANE_H) +
            ' L' + (x + 5).toFixed(1) + ',' + (top + LANE_H) + ' L' + x.toFixed(1) + ',' + (top - 3) +
            ' z"><title>' + esc('frame ' + f.frame + ': FAILED ' + f.text) + '</title></path>';
        }
      });
      out += '</g>';
      y += height;
    }
    svg.setAttribute('height', Math.max(1, y));
    svg.innerHTML = out;
  }

  function drawTexts() {
    const svg = $('texts');
    $('texts-title').hidden = svg.hidden = texts.length === 0;
    let out = '';
    texts.forEach((s, i) => {
      const y = i * (LANE + 4);
      out += '<g class="text-lane" data-row="' + esc(s.row) + '" data-parameter="' + esc(s.name) + '">';
      out += '<rect class="row-back" x="0" y="' + y + '" width="' + (GUTTER - 6) + '" height="' + LANE +
        '"/><text class="label" x="6" y="' + (y + 14) + '">' + esc(s.row + '.' + s.name) + '</text>';
      // A span per frame with writes, holding its last write until the
      // next; a frame of several writes shows each of them, in order.
      let at = Math.max(0, changeAt(s.frames, Math.floor(view.start + 0.5)));
      while (at > 0 && s.frames[at - 1] === s.frames[at]) --at;
      let lastX = -1;
      while (at < s.frames.length && s.frames[at] <= view.end) {
        const first = s.frames[at];
        let end = at;
        while (end + 1 < s.frames.length && s.frames[end + 1] === first) ++end;
        const writes = s.texts.slice(at, end + 1);
        at = end + 1;
        const last = at < s.frames.length ? s.frames[at] - 1 : frameCount;
        const x1 = Math.max(GUTTER, X(first - 0.5)), x2 = Math.min(GUTTER + view.width, X(last + 0.5));
        if (x2 < GUTTER || x2 - x1 < 1 && x1 < lastX + 1) continue;
        lastX = x2;
        const w = Math.max(1, x2 - x1);
        const value = writes[writes.length - 1];
        const several = writes.length > 1;
        const title = framesText(first, last) + ': ' + quote(value) + (several ? ' (' + writes.length +
          ' writes in frame ' + first + ': ' + writes.map(quote).join(', ') + ')' : '');
        out += '<g class="text-span' + (several ? ' several' : '') + '" data-frames="' + first + '-' + last +
          '" data-text="' + esc(value) + '"' + (several ? ' data-writes="' + esc(JSON.stringify(writes)) + '"' : '') +
          '><title>' + esc(title) + '</title>' +
          '<rect class="text-span" x="' + x1.toFixed(1) + '" y="' + (y + 1) + '" width="' + w.toFixed(1) +
          '" height="' + (LANE - 2) + '"/>';
        if (w > 14) {
          out += '<svg x="' + (x1 + 3).toFixed(1) + '" y="' + y + '" width="' + (w - 5).toFixed(1) +
            '" height="' + LANE + '"><text class="text-value" x="0" y="14">' +
            (several ? writes.map((t) => esc(t)).join('<tspan class="between"> \u203a </tspan>') : esc(value)) +
            '</text></svg>';
        }
        out += '</g>';
      }
      out += '</g>';
    });
    svg.setAttribute('height', Math.max(1, texts.length * (LANE + 4)));
    svg.innerHTML = out;
  }

  // --- plots ------------------------------------------------------------------

  const shown = new Set(plots.slice(0, MAX_PLOTS).map((s) => s.id));
  function chooser() {
    $('plots-title').hidden = $('chooser').hidden = plots.length === 0;
    $('choices').innerHTML = plots.map((s) => '<label><input type="checkbox" data-series="' + s.id + '"' +
      (shown.has(s.id) ? ' checked' : '') + '> ' + esc(s.row + '.' + s.name) + '</label>').join('');
    for (const box of document.querySelectorAll('#choices input')) {
      box.addEventListener('change', () => {
        if (box.checked) shown.add(box.dataset.series); else shown.delete(box.dataset.series);
        schedule();
      });
    }
    $('show-all').addEventListener('click', () => setAll(true));
    $('show-none').addEventListener('click', () => setAll(false));
  }
  function setAll(on) {
    for (const box of document.querySelectorAll('#choices input')) {
      box.checked = on;
      if (on) shown.add(box.dataset.series); else shown.delete(box.dataset.series);
    }
    schedule();
  }

  // One component's line: per pixel column the value it starts with and the
  // lowest and highest it takes; nothing before the first change. A column
  // that only goes on at the same height adds no point, so a value that
  // seldom changes is a short path at any zoom.
  function linePath(s, c, top, height) {
    const base = s.lo[c];
    const scale = height / (s.hi[c] - base);
    const ys = (v) => Math.round((top + height - (v - base) * scale) * 10) / 10;
    const values = s.values[c];
    const frames = s.frames;
    const perPixel = (view.end - view.start) / view.width;
    let d = '';
    let at = changeAt(frames, Math.floor(view.start + 0.5));
    let pen = false, lastY = null, flatX = null;
    for (let px = 0; px < view.width; ++px) {
      const fa = Math.floor(view.start + px * perPixel + 0.5);
      const fb = Math.max(fa + 1, Math.floor(view.start + (px + 1) * perPixel + 0.5));
      while (at + 1 < frames.length && frames[at + 1] <= fa) ++at;
      if (at < 0 && (frames.length === 0 || frames[0] >= fb)) continue;
      // NaN and the infinities come as null: left out, a gap when a column
      // has nothing else.
      let j = at, lo = Infinity, hi = -Infinity, first = null, last = null;
      const take = (v) => {
        if (v === null) return;
        if (first === null) first = v;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        last = v;
      };
      if (j >= 0) take(values[j]);
      while (j + 1 < frames.length && frames[j + 1] < fb) take(values[++j]);
      at = j;
      if (first === null) {
        if (flatX !== null) d += 'L' + flatX + ',' + lastY;
        flatX = null;
        pen = false;
        continue;
      }
      const x = GUTTER + px;
      const y0 = ys(first), y1 = ys(last);
      if (pen && lo === hi && y0 === lastY) {
        flatX = x;  // the line goes on at the same height
        continue;
      }
      if (flatX !== null) d += 'L' + flatX + ',' + lastY;
      flatX = null;
      d += (pen ? 'L' : 'M') + x + ',' + y0;
      if (hi > lo) d += 'L' + x + ',' + ys(hi) + 'L' + x + ',' + ys(lo);
      if (y1 !== y0 || hi > lo) d += 'L' + x + ',' + y1;
      lastY = y1;
      pen = true;
    }
    if (flatX !== null) d += 'L' + flatX + ',' + lastY;
    return d;
  }

  function drawPlots() {
    const holder = $('plots');
    let out = '';
    for (const s of plots) {
      if (!shown.has(s.id)) continue;
      const top = 8, height = PLOT - 18;
      const vector = s.values.length > 1;
      let svg = '<rect class="row-back" x="0" y="0" width="' + (GUTTER - 6) + '" height="' + (PLOT - 4) + '"/>' +
        '<text class="label" x="6" y="15">' + esc(s.row + '.' + s.name) + '</text>' +
        '<text class="sub now" x="6" y="29" data-series="' + s.id + '"></text>' +
        '<line class="tick" x1="' + GUTTER + '" x2="' + (GUTTER + view.width) + '" y1="' + (top + height) +
        '" y2="' + (top + height) + '"/>';
      if (!vector) {
        svg += '<text class="sub" x="' + (GUTTER - 10) + '" y="' + (top + 8) + '" text-anchor="end">' + fmt(s.hi[0]) +
          '</text><text class="sub" x="' + (GUTTER - 10) + '" y="' + (top + height) + '" text-anchor="end">' +
          fmt(s.lo[0]) + '</text>';
      }
      s.values.forEach((_, c) => {
        svg += '<path class="line c' + (c % 3) + '" data-component="' + c + '" d="' + linePath(s, c, top, height) + '"/>';
        // Each component's own scale, in its colour.
        if (vector) {
          const axis = 'xyz'[c % 3];
          const range = s.flat[c] ? axis + ' = ' + fmt(s.lo[c] + 1)
                                  : axis + ' ' + fmt(s.lo[c]) + ' \u2013 ' + fmt(s.hi[c]);
          svg += '<text class="range c' + (c % 3) + '" x="6" y="' + (42 + 11 * c) + '" data-component="' +
            axis + '" data-lo="' + s.lo[c] + '" data-hi="' + s.hi[c] + '">' + range + '</text>';
        }
      });
      out += '<div class="plot" data-row="' + esc(s.row) + '" data-parameter="' + esc(s.name) +
        '"><svg class="strip" height="' + PLOT + '">' + svg + '</svg></div>';
    }
    holder.innerHTML = out;
  }
  function fmt(v) { return Math.abs(v) >= 1000 || v === Math.round(v) ? String(Math.round(v * 100) / 100) : v.toPrecision(3); }

  // --- drawing, cursor, details -------------------------------------------------

  let pending = false;
  function render() {
    const began = performance.now();
    pending = false;
    view.width = Math.max(200, $('view').clientWidth - GUTTER - 4);
    document.documentElement.style.setProperty('--gutter', GUTTER + 'px');
    drawAxis();
    drawTimeline();
    drawTexts();
    drawPlots();
    const win = $('overview-window');
    const total = $('overview').clientWidth || view.width;
    win.style.left = ((view.start - 0.5) / frameCount * total) + 'px';
    win.style.width = Math.max(3, (view.end - view.start) / frameCount * total) + 'px';
    $('range').textContent = framesText(Math.ceil(view.start), Math.floor(view.end)) + ' of ' + frameCount;
    if (cursorFrame !== null) cursorAt(cursorFrame);
    if (drawn) viewToAddress();
    drawn = true;
    // How long the last drawing took, for whoever measures the page.
    document.body.dataset.drawMs = (performance.now() - began).toFixed(1);
  }
  let drawn = false;
  function schedule() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(render);
  }

  let cursorFrame = null;
  let highlighted = null;  // the instance whose row is marked, from a click on its box
  function cursorAt(f) {
    cursorFrame = f;
    for (const svg of document.querySelectorAll('#view svg.strip')) {
      let line = svg.querySelector(':scope > line.cursor-line');
      if (!line) {
        line = document.createElementNS('http://www.w3.org/2000/svg', 'line');
        line.setAttribute('class', 'cursor-line');
        svg.appendChild(line);
      }
      const x = X(f).toFixed(1);
      line.setAttribute('x1', x);
      line.setAttribute('x2', x);
      line.setAttribute('y1', 0);
      line.setAttribute('y2', svg.getAttribute('height') || 100);
      line.style.display = f >= view.start && f <= view.end ? '' : 'none';
    }
    $('cursor').textContent = 'cursor: frame ' + f + ' (' + ((f - 1) * facts.frameMs / 1000).toFixed(2) + ' s)';
    for (const now of document.querySelectorAll('text.now')) {
      const s = series.find((x) => x.id === now.dataset.series);
      const at = changeAt(s.frames, f);
      now.textContent = at < 0 ? '' : '= ' + s.values.map((c) => (c[at] === null ? 'not finite' : fmt(c[at]))).join(', ');
    }
  }

  // Every event of a frame, from the same data the marks come from.
  function frameDetails(f) {
    const lines = ['frame ' + f];
    for (const row of shownRows) {
      for (const m of row.marks) {
        if (inRuns(m.runs, f)) lines.push(row.name + '  ' + KINDS[m.kind].name + ' ' + quote(m.label));
      }
      for (const p of row.passed) {
        if (inRuns(p.runs, f)) lines.push(row.name + '  held ' + quote(p.label) + ' (line ' + p.line + ')');
      }
      for (const x of row.failed) if (x.frame === f) lines.push(row.name + '  FAILED ' + x.text);
    }
    for (const s of series) {
      let at = changeAt(s.frames, f);
      while (at > 0 && s.frames[at - 1] === f) --at;
      for (; at >= 0 && at < s.frames.length && s.frames[at] === f; ++at) {
        lines.push(s.row + '  ' + s.name + ' = ' + (s.texts ? quote(s.texts[at]) : s.values.map((c) => c[at]).join(',')));
      }
    }
    return lines;
  }
  function showDetails(lines, failure) {
    const box = $('details');
    box.innerHTML = lines.map((l) => esc(l)).join('\n') +
      (failure ? '\n<span class="failed">FAILED ' + esc(failure.text) + '</span>' : '');
    box.classList.remove('flash');
    void box.offsetWidth;
    box.classList.add('flash');
  }
  function showFailure(f) { showDetails(frameDetails(f.frame), f); }

  // --- the composition ----------------------------------------------------------

  // The loose boxes (linked to no other box, see graph_layout.h) in rows as
  // wide as the page, beneath the linked columns; the player drew them for a
  // page of a common width, and they follow this one's.
  function layOutLoose() {
    const svg = document.querySelector('svg.composition');
    const loose = svg ? [...svg.querySelectorAll('g.instance[data-loose]')] : [];
    if (!loose.length) return;
    const d = svg.dataset;
    const margin = +d.margin, gap = +d.gap, rowGap = +d.rowGap;
    const linkedWidth = +d.linkedWidth, linkedHeight = +d.linkedHeight;
    const wrap = Math.max(linkedWidth, $('graph').clientWidth - 2);
    let x = margin, y = linkedHeight > 0 ? linkedHeight : margin, rowHeight = 0;
    let width = linkedWidth, bottom = linkedHeight;
    for (const g of loose) {
      const w = +g.dataset.width, h = +g.dataset.height;
      if (x > margin && x + w + margin > wrap) {
        x = margin;
        y += rowHeight + rowGap;
        rowHeight = 0;
      }
      g.setAttribute('transform', 'translate(' + x + ',' + y + ')');
      x += w + gap;
      rowHeight = Math.max(rowHeight, h);
      bottom = Math.max(bottom, y + h + margin);
      width = Math.max(width, x - gap + margin);
    }
    const height = bottom + 14;  // room beneath for links that run back
    svg.setAttribute('width', width.toFixed(1));
    svg.setAttribute('height', height.toFixed(1));
    svg.setAttribute('viewBox', '0 0 ' + width.toFixed(1) + ' ' + height.toFixed(1));
  }

  // --- input ------------------------------------------------------------------

  function bind() {
    const area = $('view');
    $('zoom-fit').addEventListener('click', () => setView(0.5, frameCount + 0.5));
    $('zoom-in').addEventListener('click', () => zoom(0.5));
    $('zoom-out').addEventListener('click', () => zoom(2));
    $('pan-left').addEventListener('click', () => pan(-(view.end - view.start) / 3));
    $('pan-right').addEventListener('click', () => pan((view.end - view.start) / 3));
    $('goto').addEventListener('change', () => {
      const f = Math.round(+$('goto').value);
      if (f >= 1 && f <= frameCount) { focusFrame(f); showDetails(frameDetails(f)); }
    });
    area.addEventListener('wheel', (e) => {
      const horizontal = e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY);
      if (!horizontal && !e.ctrlKey && !e.metaKey && !e.altKey) return;  // the page scrolls
      e.preventDefault();
      const rect = area.getBoundingClientRect();
      if (horizontal) {
        pan((e.deltaX || e.deltaY) / view.width * (view.end - view.start));
      } else {
        zoom(Math.exp(e.deltaY * 0.002), F(e.clientX - rect.left));
      }
    }, {passive: false});
    let drag = null;
    area.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      drag = {x: e.clientX, start: view.start, end: view.end, moved: false};
    });
    window.addEventListener('mousemove', (e) => {
      const rect = area.getBoundingClientRect();
      const x = e.clientX - rect.left;
      if (drag) {
        const dx = e.clientX - drag.x;
        if (Math.abs(dx) > 3) drag.moved = true;
        if (drag.moved) {
          const per = (drag.end - drag.start) / view.width;
          setView(drag.start - dx * per, drag.end - dx * per);
        }
      }
      if (x >= GUTTER && x <= GUTTER + view.width && e.clientY >= rect.top && e.clientY <= rect.bottom) {
        cursorAt(Math.max(1, Math.min(frameCount, Math.round(F(x)))));
      }
    });
    window.addEventListener('mouseup', (e) => {
      const wasDrag = drag && drag.moved;
      drag = null;
      if (wasDrag || !area.contains(e.target)) return;
      const failed = e.target.closest('path.expectation.failed');
      if (failed) { showFailure(failures[+failed.dataset.index]); return; }
      const x = e.clientX - area.getBoundingClientRect().left;
      if (x >= GUTTER) showDetails(frameDetails(Math.max(1, Math.min(frameCount, Math.round(F(x))))));
    });
    area.addEventListener('dblclick', (e) => zoom(0.4, F(e.clientX - area.getBoundingClientRect().left)));
    window.addEventListener('keydown', (e) => {
      if (e.target.tagName === 'INPUT') return;
      const span = view.end - view.start;
      const keys = {'+': () => zoom(0.5), '=': () => zoom(0.5), '-': () => zoom(2),
                    '0': () => setView(0.5, frameCount + 0.5),
                    ArrowLeft: () => pan(-span / 5), ArrowRight: () => pan(span / 5)};
      if (keys[e.key]) { keys[e.key](); e.preventDefault(); }
    });
    const overview = $('overview');
    overview.addEventListener('mousedown', (e) => {
      const rect = overview.getBoundingClientRect();
      const move = (ev) => {
        const f = 0.5 + (ev.clientX - rect.left) / rect.width * frameCount;
        const span = view.end - view.start;
        setView(f - span / 2, f + span / 2);
      };
      move(e);
      const up = () => { window.removeEventListener('mousemove', move); window.removeEventListener('mouseup', up); };
      window.addEventListener('mousemove', move);
      window.addEventListener('mouseup', up);
      e.stopPropagation();
    });
    // A row's name points at its box in the composition.
    $('timeline').addEventListener('mouseover', (e) => {
      const g = e.target.closest('g.row');
      for (const box of document.querySelectorAll('g.instance.highlight')) box.classList.remove('highlight');
      if (!g) return;
      for (const box of document.querySelectorAll('g.instance')) {
        if (box.dataset.instance === g.dataset.row) box.classList.add('highlight');
      }
    });
    window.addEventListener('resize', () => { layOutLoose(); schedule(); });
    $('graph-fit').addEventListener('click', () => {
      const fit = $('graph').classList.toggle('fit');
      $('graph-fit').textContent = fit ? 'full size' : 'fit to width';
    });
    // An instance's box points at its row in the timeline.
    for (const box of document.querySelectorAll('g.instance')) {
      box.addEventListener('click', () => {
        highlighted = box.dataset.instance;
        schedule();
        $('timeline').scrollIntoView({block: 'nearest'});
      });
    }
  }

  $('details').textContent = 'Click a frame for its events; Ctrl+wheel zooms, Shift+wheel or a drag scrolls.';
  header();
  layOutLoose();
  chooser();
  bind();
  viewFromAddress();
  window.addEventListener('hashchange', viewFromAddress);
  render();
  document.body.dataset.ready = 'true';
})();
