// The window's page: polls the tray's state once a second, draws the tab in view, and turns a
// person's clicks into the tray's commands. Every text from outside (paths, names, reasons) is set
// as text, never read as markup, and nothing here sets a style: the looks are the style sheet's.
'use strict';
(() => {
  // The only road to the native side: a command name and one object of arguments; a promise of
  // the JSON answer, rejected with the error text.
  const invoke = window.murlaInvoke;

  const TABS = [
    ['status', 'Status'],
    ['recent', 'Recent activity'],
    ['problems', 'Problems'],
    ['conflicts', 'Conflicts'],
    ['deleted', 'Recently deleted'],
    ['settings', 'Settings'],
  ];

  const CHANGE = {
    added: 'added',
    changed: 'changed',
    metadata: 'metadata changed',
    moved: 'moved',
    removed: 'removed',
    conflict: 'conflict copy made',
  };

  // The tabs that show one card per root, and the card of each.
  const ROOT_CARDS = {
    status: drawStatusCard,
    recent: drawRecentCard,
    problems: drawProblemsCard,
    conflicts: drawConflictsCard,
  };

  const CONFLICTS_EVERY_MS = 3000;
  const DELETED_REUSE_MS = 60000;
  const DELETED_PAGE = 200;  // rows shown at first, and how many more each "Show more" adds
  const SEARCH_PAUSE_MS = 250;

  let state = null;          // the last answer of `snapshot`
  let tab = 'status';        // the tab in view
  let seenTab = 0;           // sequence number of the last tab request acted on
  let seenNotice = 0;        // sequence number of the last hub notice taken
  let drawn = null;          // redraw key of the last drawing (compared member by member)
  // The one action that waits for a confirmation: its key -> what the question is about, {rootId}
  // and, for a conflict, `seen`: the conflict as the question showed it (seq, names, time, device).
  const confirming = new Map();
  const busy = new Set();        // actions under way, whose buttons wait
  let conflictsAskedAt = 0;
  // root id -> {loading, pending, days, token, asked, cameUp, list, listDays, error, known, looked,
  // rows, rowsError, finding}. `list` is the last answer of the root's daemon, of `listDays` days;
  // `pending` the request under way; `cameUp` marks a root that came up since its last request. `known` holds the ids of the items the list is known to hold,
  // `looked` those the tray was asked about. Of a list the tray did not send whole, `rows` holds the
  // rows the page has of one search, {of, days, query, items, matching}, where `of` is the list
  // they come from, of `days` days, and `matching` counts all matches; `rowsError` is the last
  // failure to get more of them, {of, query, more, text}; `finding` names the rows asked for and
  // not answered yet, {of, query}.
  const deletedLists = new Map();
  let deletedDays = 30;
  let deletedQuery = '';
  let deletedShown = DELETED_PAGE;  // rows shown per root: one count for the page
  let searchTimer = null;
  let deletedVersion = 0;
  let deletedToken = 0;
  const picked = new Set();      // ticked deleted items, "{rootId}/{id}"

  const byId = (id) => document.getElementById(id);
  const present = (text) => text !== null && text !== undefined && text !== '';
  const errorText = (error) => (typeof error === 'string' ? error : (error && error.message) || String(error));

  // One element: el(tag, attributes, ...children). "class" sets the class text, "on…" with a
  // function adds a listener, "disabled" follows the value's truth, anything else is an attribute
  // value. Children: nested one level; null, undefined and false are skipped; texts and numbers
  // become text nodes.
  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (name === 'class') {
        node.className = value;
      } else if (name.startsWith('on') && typeof value === 'function') {
        node.addEventListener(name.slice(2), value);
      } else if (name === 'disabled') {
        node.disabled = Boolean(value);
      } else if (value !== null && value !== undefined && value !== false) {
        node.setAttribute(name, value === true ? '' : String(value));
      }
    }
    for (const child of children.flat()) {
      if (child === null || child === undefined || child === false) continue;
      node.append(typeof child === 'string' || typeof child === 'number' ? document.createTextNode(String(child)) : child);
    }
    return node;
  }

  // A text, an attribute or a disabled state set only when it changes, so that a drawing that
  // changes nothing changes nothing in the document either.
  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }

  function setAttribute(node, name, value) {
    if (node.getAttribute(name) !== value) node.setAttribute(name, value);
  }

  function setDisabled(node, disabled) {
    if (node.disabled !== disabled) node.disabled = disabled;
  }

  function notice(text) {
    byId('notice-text').textContent = text;
    byId('notice').hidden = text === '';
  }

  // The last refusal that `call` put in the notice bar: {name, text}.
  let refusal = null;

  // A command that a person's choice starts: a text answer or a refusal goes to the notice bar.
  // A command that succeeds takes its own earlier refusal away, when the bar still shows it.
  async function call(name, args) {
    try {
      const answer = await invoke(name, args || {});
      if (typeof answer === 'string' && answer !== '') {
        notice(answer);
      } else if (refusal && refusal.name === name && byId('notice-text').textContent === refusal.text) {
        notice('');
      }
      return true;
    } catch (error) {
      refusal = { name, text: errorText(error) };
      notice(refusal.text);
      return false;
    }
  }

  // One poll at a time: while a `snapshot` is unanswered, the timer's turns pass without asking
  // again, so that a tray slow to answer never has answers piling up behind one another.
  let polling = null;  // the poll under way, or null

  function tick() {
    if (!polling) polling = poll().finally(() => { polling = null; });
    return polling;
  }

  // A poll that starts after every call made so far: waits for the one under way, if any.
  async function freshTick() {
    if (polling) await polling;
    await tick();
  }

  async function poll() {
    let answer;
    try {
      answer = await invoke('snapshot', {});
    } catch (error) {
      notice('The tray cannot read its own state: ' + errorText(error));
      return;
    }
    state = answer;
    forgetGoneRoots();
    closeStaleConfirmations();
    followDeletedRoots();
    if (state.tab[0] !== seenTab) {
      seenTab = state.tab[0];
      if (state.tab[1] !== '') setTab(state.tab[1]);
    }
    if (state.notice[0] !== seenNotice) {
      seenNotice = state.notice[0];
      if (state.notice[1] !== '') notice(state.notice[1]);
    }
    draw(false);
  }

  // A forgotten root keeps its buttons waiting until it leaves the snapshot; once it has left,
  // its mark goes, so that a root that comes back later can be forgotten again.
  function forgetGoneRoots() {
    const ids = new Set(state.roots.map((root) => root.root_id));
    for (const key of busy) {
      if (key.endsWith('/forget') && !ids.has(key.slice(0, -'/forget'.length))) busy.delete(key);
    }
  }

  function setTab(name) {
    tab = name;
    if (name === 'conflicts') askConflicts();
    if (name === 'deleted') {
      askDeleted(false);
      findDeletedRows();
    }
    draw(true);
  }

  // Counts also the conflicts the tray lists but does not send.
  function conflictCount(root) {
    return root.conflicts ? root.conflicts.open.length + root.conflicts.more : null;
  }

  // Everything a drawing shows: a poll whose answer matches the last drawing's key draws nothing.
  // The Recently deleted tab leaves the snapshot out but for the roots' titles and counts, so that
  // its long list is not built again every second.
  function redrawKey() {
    if (tab === 'deleted') {
      return [
        tab,
        state.light,
        state.roots.map((root) => [root.root_id, root.name, root.path, root.light, root.up,
          root.problems.length, conflictCount(root)]),
        deletedVersion,
        deletedQuery,
        deletedShown,
        [...picked],
        [...busy],
      ];
    }
    return [tab, { ...state, now: 0 }, [...confirming.keys()], [...busy]];
  }

  // Whether two values read from JSON hold the same: compared member by member, which costs far
  // less than writing a large snapshot out as text every second.
  function same(a, b) {
    if (a === b) return true;
    if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    if (Array.isArray(a)) {
      if (a.length !== b.length) return false;
      for (let i = 0; i < a.length; i++) {
        if (!same(a[i], b[i])) return false;
      }
      return true;
    }
    const names = Object.keys(a);
    if (names.length !== Object.keys(b).length) return false;
    for (const name of names) {
      if (!Object.prototype.hasOwnProperty.call(b, name) || !same(a[name], b[name])) return false;
    }
    return true;
  }

  function tabLabel(name, label) {
    let count = 0;
    if (name === 'problems') {
      for (const root of state.roots) count += root.problems.length;
    } else if (name === 'conflicts') {
      for (const root of state.roots) count += conflictCount(root) || 0;
    }
    return count ? `${label} (${count})` : label;
  }

  function draw(force) {
    if (!state) return;
    const key = redrawKey();
    if (!force && drawn !== null && same(key, drawn)) return;
    drawn = key;

    byId('deleted-bar').hidden = tab !== 'deleted';
    byId('overall-dot').className = 'dot ' + state.light;
    byId('overall-dot').setAttribute('aria-label', state.light_word);
    byId('overall-text').textContent = state.roots.length ? 'Murla: ' + state.light_word : 'Murla: no roots';
    const labels = new Map(TABS);
    for (const button of document.querySelectorAll('#tabs button')) {
      const name = button.dataset.tab;
      button.classList.toggle('on', name === tab);
      button.setAttribute('aria-selected', String(name === tab));
      button.tabIndex = name === tab ? 0 : -1;
      button.textContent = tabLabel(name, labels.get(name) || name);
    }
    setAttribute(byId('content'), 'aria-labelledby', 'tab-' + tab);

    const content = byId('content');
    const card = ROOT_CARDS[tab];
    const holder = holderOfDeleted();
    const onDeleted = tab === 'deleted' && state.roots.length > 0;
    holder.classList.toggle('away', !onDeleted);
    if (onDeleted) {
      placeDeletedCards();
      placeChildren(content, [holder]);
    } else if (card && state.roots.length) {
      const shared = [tab, state.file_manager, [...confirming.keys()], [...busy]];
      placeCards(content, shared, card);
    } else {
      placeChildren(content, [holder, ...drawTab()]);
    }
    keepFocus();
  }

  // ---- Keyboard focus

  // The control that has the keyboard focus is named by its data-key (the action and what it acts
  // on, e.g. "{rootId}/sync_now"). A drawing that rebuilds it, or a while in which it is disabled,
  // hands the focus on to the control of the same name once there is one again; a focus or a click
  // elsewhere forgets it.
  let focusKey = null;

  function keyedControl(node) {
    return node instanceof Element && node.closest('#content') ? node.closest('[data-key]') : null;
  }

  function keepFocus() {
    if (focusKey === null) return;
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) return;
    const control = [...byId('content').querySelectorAll(`[data-key="${CSS.escape(focusKey)}"]`)]
      .find((node) => !node.closest('#deleted-cards.away'));
    if (control && !control.disabled) control.focus({ preventScroll: true });
  }

  document.addEventListener('focusin', (event) => {
    const control = keyedControl(event.target);
    focusKey = control ? control.dataset.key : null;
  });
  document.addEventListener('mousedown', (event) => {
    if (!keyedControl(event.target)) focusKey = null;
  });

  // The cards of the tabs that show one card per root. A card whose root and page state are as
  // they were when it was made stays in place; only the others are made anew. With a hundred
  // roots of a hundred changes each, one root's change then costs one card, not ten thousand rows.
  const cardKeys = new WeakMap();  // card -> [shared page state, root]

  function placeCards(content, shared, make) {
    const kept = new Map();
    for (const child of content.children) {
      const key = cardKeys.get(child);
      if (key && same(key[0], shared)) kept.set(key[1].root_id, child);
    }
    const wanted = state.roots.map((root) => {
      let card = kept.get(root.root_id);
      if (card && same(cardKeys.get(card)[1], root)) {
        kept.delete(root.root_id);
      } else {
        card = make(root);
        cardKeys.set(card, [shared, root]);
      }
      return card;
    });
    placeChildren(content, [holderOfDeleted(), ...wanted]);
  }

  // Makes `wanted` the children of `parent`, in this order. What goes is taken out first, so that
  // the nodes that stay never move.
  function placeChildren(parent, wanted) {
    const staying = new Set(wanted);
    for (const child of [...parent.children]) {
      if (!staying.has(child)) child.remove();
    }
    wanted.forEach((node, i) => {
      const here = parent.children[i];
      if (here !== node) parent.insertBefore(node, here || null);
    });
  }

  // The content of a tab without root cards: Settings, or the card for no roots.
  function drawTab() {
    if (tab === 'settings') return drawSettings();
    if (!TABS.some(([name]) => name === tab)) return [];
    return [noRoots()];
  }

  function noRoots() {
    return el('div', { class: 'card' },
      el('div', {}, present(state.registry_error) ? state.registry_error : 'No roots on this device yet.'),
      el('div', { class: 'todo' },
        'A root appears here once `murla init` or `murla clone` made it, or its daemon started.'));
  }

  function title(root) {
    return [
      el('h2', {}, el('span', { class: 'dot ' + root.light, role: 'img', 'aria-label': root.light_word }), root.name),
      el('div', { class: 'path' }, root.path),
    ];
  }

  function askToConfirm(key, about) {
    confirming.clear();
    confirming.set(key, about);
    draw(true);
  }

  // A question stays open only while what it asks about is in view as it asked: its root in the
  // snapshot and, for a conflict, the conflict of that seq as the question showed it (a daemon
  // that lists its conflicts afresh numbers them afresh, and a seq may then name another, or a
  // conflict made again between the same two names).
  function closeStaleConfirmations() {
    for (const [key, about] of confirming) {
      const root = state.roots.find((r) => r.root_id === about.rootId);
      if (root && (!about.seen || stillShown(root, about.seen))) continue;
      confirming.delete(key);
    }
  }

  // A conflict as its row shows it: its seq, its two names, and when and on which device its copy
  // was made; the tray acts only on the conflict that still shows all of it.
  function seenOf(conflict) {
    return {
      seq: conflict.seq,
      copy_display: conflict.copy_display,
      original_display: conflict.original_display ?? null,
      time: conflict.time,
      device_name: conflict.device_name,
    };
  }

  function stillShown(root, seen) {
    const conflict = root.conflicts && root.conflicts.open.find((c) => c.seq === seen.seq);
    return Boolean(conflict) && same(seenOf(conflict), seen);
  }

  function cancelConfirm() {
    confirming.clear();
    draw(true);
  }

  // ---- Status

  // A request to a root's daemon and the label of its button while it is under way.
  const UNDER_WAY = { sync_now: 'Syncing…', pause: 'Pausing…', resume: 'Resuming…' };

  function drawStatusCard(root) {
    const id = root.root_id;
    const meta = [];
    if (root.server !== '') meta.push('server ' + root.server);
    if (root.version !== '') meta.push('daemon ' + root.version);
    const pausing = root.paused_by_you ? 'resume' : 'pause';
    return el('div', { class: 'card' },
      title(root),
      el('div', { class: 'headline' }, root.headline),
      el('div', { class: 'meta' }, meta.join(' · ')),
      el('div', { class: 'buttons' },
        actButton(root, 'sync_now', 'Sync now', '/sync_now'),
        actButton(root, pausing, root.paused_by_you ? 'Resume' : 'Pause', '/pause'),
        el('button', { class: 'act', 'data-key': id + '/open_folder', onclick: () => call('open_folder', { rootId: id }) },
          'Open folder'),
        el('button', { class: 'act', 'data-key': id + '/open_server', disabled: root.server === '',
          onclick: () => call('open_server', { rootId: id }) }, 'Open in browser')),
      forgetControls(root));
  }

  // A button that asks the root's daemon: from the click until the answer it says so and waits,
  // so that one click sends one request.
  function actButton(root, what, label, keyEnd) {
    const key = root.root_id + '/act/' + what;
    const waiting = busy.has(key);
    return el('button', { class: 'act', 'data-key': root.root_id + keyEnd, disabled: !root.up || waiting,
      'aria-busy': waiting ? 'true' : null, onclick: () => act(root.root_id, what) },
    waiting ? UNDER_WAY[what] : label);
  }

  async function act(rootId, what) {
    const key = rootId + '/act/' + what;
    if (busy.has(key)) return;
    busy.add(key);
    draw(true);
    await call('act', { rootId, what });
    busy.delete(key);
    draw(true);
  }

  function forgetControls(root) {
    if (!root.gone) return null;
    const key = root.root_id + '/forget';
    const waiting = busy.has(key);
    return [
      el('div', { class: 'buttons' },
        el('button', { class: 'act', 'data-key': key, disabled: waiting,
          onclick: () => askToConfirm(key, { rootId: root.root_id }) }, 'Forget…')),
      confirming.has(key) && el('div', { class: 'confirm' },
        el('div', {}, `${root.path} comes off this device's list of roots. Nothing in it or on the server changes, ` +
          'and should the root come back there, its daemon lists it again when it starts.'),
        el('div', { class: 'buttons' },
          el('button', { class: 'act danger', 'data-key': key + '/yes', disabled: waiting, onclick: () => forget(root) },
            'Take it off the list'),
          el('button', { class: 'act', 'data-key': key + '/no', onclick: cancelConfirm }, 'Cancel'))),
    ];
  }

  async function forget(root) {
    const key = root.root_id + '/forget';
    confirming.delete(key);
    busy.add(key);
    draw(true);
    if (!(await call('forget', { rootId: root.root_id }))) {
      busy.delete(key);
      draw(true);
    }
  }

  // ---- Recent activity

  // What a row shows: the paths as the tray acts on them, which it sends only where they differ
  // from the daemon's own writing of them.
  function shownPath(activity) {
    if (present(activity.shown)) return activity.shown;
    return present(activity.to) ? activity.path + ' → ' + activity.to : activity.path;
  }

  function drawRecentCard(root) {
    let body;
    if (!root.up) {
      body = el('div', { class: 'empty' }, 'Its daemon is not running, so its activity cannot be read.');
    } else if (root.recent.length === 0) {
      body = el('div', { class: 'empty' }, 'Nothing synced since the daemon started.');
    } else {
      const rowTitle = `Click to show it in ${state.file_manager}, right-click to copy its path`;
      body = el('table', {}, root.recent.map((activity) => {
        const moved = present(activity.to);
        const where = activity.change === 'moved' && moved ? activity.to : activity.path;
        const args = { rootId: root.root_id, path: where };
        const up = activity.direction === 'up';
        return el('tr', {
          class: 'change-row',
          title: rowTitle,
          onclick: () => call('show_change', args),
          oncontextmenu: (event) => {
            event.preventDefault();
            call('copy_change_path', args);
          },
        },
        el('td', { class: 'time' }, activity.when),
        el('td', { class: 'dir', title: up ? 'sent from here' : 'from the server' }, up ? '↑ sent' : '↓ came'),
        el('td', { class: 'change' }, CHANGE[activity.change] || activity.change),
        el('td', { class: 'p' }, shownPath(activity)));
      }));
    }
    return el('div', { class: 'card' }, title(root), body, root.up && moreRecent(root.recent_more));
  }

  // The page gets a root's newest hundred changes; the line says how many more its daemon has.
  function moreRecent(more) {
    if (!more) return null;
    return el('div', { class: 'meta' }, more === 1
      ? 'The daemon reported 1 older change, not shown here.'
      : `The daemon reported ${more} older changes, not shown here.`);
  }

  // ---- Problems

  function drawProblemsCard(root) {
    const body = root.problems.length === 0
      ? el('div', { class: 'empty' }, 'No problems.')
      : el('ul', { class: 'list' }, root.problems.map((problem) => el('li', {},
        el('div', {}, problem.what),
        problem.todo !== '' && el('div', { class: 'todo' }, problem.todo))));
    return el('div', { class: 'card' }, title(root), body, forgetControls(root));
  }

  // ---- Conflicts

  // Every root that is up lists its conflicts again, at most once in a while for all roots
  // together: each list costs the daemon requests to the server.
  function askConflicts() {
    const now = Date.now();
    if (now - conflictsAskedAt < CONFLICTS_EVERY_MS) return;
    conflictsAskedAt = now;
    if (!state) return;
    for (const root of state.roots) {
      if (root.up) invoke('refresh_conflicts', { rootId: root.root_id }).catch(() => {});
    }
  }

  function drawConflictsCard(root) {
    const conflicts = root.conflicts;
    let body;
    if (!root.up) {
      body = el('div', { class: 'empty' }, 'Its daemon is not running, so its conflicts cannot be listed.');
    } else if (!conflicts) {
      body = el('div', { class: 'empty' }, 'Asking its daemon…');
    } else if (present(conflicts.error)) {
      body = el('div', { class: 'empty' }, 'Cannot list them: ' + conflicts.error);
    } else if (conflicts.open.length === 0) {
      body = el('div', { class: 'empty' }, 'No conflict waits for you.');
    } else {
      body = el('ul', { class: 'list' }, conflicts.open.map((conflict) => el('li', {},
        el('div', {}, conflict.copy_display),
        el('div', { class: 'todo' },
          `the competing version of ${present(conflict.original_display) ? conflict.original_display : 'what is since deleted'}` +
          `, from ${conflict.device_name} at ${conflict.when}` +
          (conflict.copy_here ? '' : ' · the copy is not on this device')),
        conflictButtons(root, conflict))));
    }
    return el('div', { class: 'card' },
      title(root),
      conflicts && !present(conflicts.error) && el('div', { class: 'meta' }, 'listed at ' + conflicts.at_when),
      body,
      conflicts && !present(conflicts.error) && moreConflicts(conflicts.more));
  }

  // The page gets a root's newest conflicts; the line says how many more its daemon lists.
  function moreConflicts(more) {
    if (!more) return null;
    return el('div', { class: 'meta' }, more === 1
      ? 'The daemon listed 1 more conflict, not shown here: it comes forward as these are settled.'
      : `The daemon listed ${more} more conflicts, not shown here: they come forward as these are settled.`);
  }

  function conflictButtons(root, conflict) {
    const key = root.root_id + '/' + conflict.seq;
    const waiting = busy.has(key);
    const either = conflict.copy_here || conflict.original_here;
    const row = el('div', { class: 'buttons' },
      el('button', { class: 'act', 'data-key': key + '/show', disabled: waiting || !either,
        onclick: () => runConflict(root, conflict, 'show') }, 'Show in folder'),
      el('button', { class: 'act', 'data-key': key + '/open_both', disabled: waiting || !either,
        onclick: () => runConflict(root, conflict, 'open_both') }, 'Open both'),
      el('button', { class: 'act', 'data-key': key + '/keep_original', disabled: waiting || !conflict.copy_here,
        onclick: () => askToConfirm(key + '/keep_original', { rootId: root.root_id, seen: seenOf(conflict) }) },
        'Keep the original…'),
      el('button', { class: 'act', 'data-key': key + '/keep_copy', disabled: waiting || !conflict.can_swap,
        onclick: () => askToConfirm(key + '/keep_copy', { rootId: root.root_id, seen: seenOf(conflict) }) },
        'Keep the copy…'));
    let confirm = null;
    if (confirming.has(key + '/keep_original')) {
      confirm = el('div', { class: 'confirm' },
        el('div', {}, `${conflict.copy_display} goes to the Trash, and the original stays. ` +
          'The server keeps both versions in its history.'),
        el('div', { class: 'buttons' },
          el('button', { class: 'act danger', 'data-key': key + '/keep_original/yes',
            onclick: () => runConflict(root, conflict, 'keep_original') }, 'Move the copy to the Trash'),
          el('button', { class: 'act', 'data-key': key + '/keep_original/no', onclick: cancelConfirm }, 'Cancel')));
    } else if (confirming.has(key + '/keep_copy')) {
      confirm = el('div', { class: 'confirm' },
        el('div', {}, `${present(conflict.original_display) ? conflict.original_display : 'The original'} goes to the Trash, and the copy takes its name. ` +
          'The server keeps both versions in its history.'),
        el('div', { class: 'buttons' },
          el('button', { class: 'act danger', 'data-key': key + '/keep_copy/yes',
            onclick: () => runConflict(root, conflict, 'keep_copy') }, 'Put the copy in its place'),
          el('button', { class: 'act', 'data-key': key + '/keep_copy/no', onclick: cancelConfirm }, 'Cancel')));
    }
    return [row, confirm];
  }

  async function runConflict(root, conflict, what) {
    const key = root.root_id + '/' + conflict.seq;
    confirming.delete(key + '/' + what);
    busy.add(key);
    draw(true);
    const seen = seenOf(conflict);
    await call('conflict', {
      rootId: root.root_id, seq: conflict.seq, what,
      copy_display: seen.copy_display, original_display: seen.original_display,
      time: seen.time, device_name: seen.device_name,
    });
    busy.delete(key);
    conflictsAskedAt = 0;
    askConflicts();
    draw(true);
  }

  // ---- Recently deleted

  // Asks the roots that are up (or the one given) for what was deleted in the chosen period. A
  // list is reused for a minute unless forced, since the first one has the daemon read the whole
  // history on the server; an answer that a newer request overtook is dropped.
  function askDeleted(force, rootId) {
    if (!state) return;
    for (const root of state.roots) {
      if (!root.up) continue;
      if (rootId !== undefined && root.root_id !== rootId) continue;
      const id = root.root_id;
      const record = deletedLists.get(id);
      if (!force && record && !record.cameUp &&
          (record.loading || (record.days === deletedDays && Date.now() - record.asked < DELETED_REUSE_MS))) {
        continue;
      }
      const token = ++deletedToken;
      const days = deletedDays;
      const asking = { ...record, loading: true, days, token, asked: Date.now(), cameUp: false };
      deletedLists.set(id, asking);
      deletedVersion++;
      asking.pending = invoke('deleted', { rootId: id, days, shown: deletedShown }).then((list) => {
        const current = deletedLists.get(id);
        if (current && current.token === token) takeDeletedList(id, current, list, days);
      }, (error) => {
        const current = deletedLists.get(id);
        if (current && current.token === token) {
          deletedLists.set(id, { ...current, loading: false, pending: null, error: errorText(error) });
        }
      }).then(() => {
        deletedVersion++;
        findDeletedRows();
        draw(true);
      });
    }
  }

  // Once the root's newest request for its list has its answer drawn (at once when none is under
  // way).
  async function deletedListSettled(id) {
    for (let record = deletedLists.get(id); record && record.loading; record = deletedLists.get(id)) {
      await record.pending;
    }
  }

  // A root's new list. The rows held for the search in view stay in view until this list's rows
  // come. `known` holds the ids of the items the list is known to hold: those the page has rows
  // of, and those the tray said it holds.
  function takeDeletedList(id, current, list, days) {
    const record = {
      loading: false, days, token: current.token, asked: Date.now(), list, listDays: days, rows: current.rows,
      known: new Set(list.items.map((item) => item.id)), looked: new Set(),
    };
    deletedLists.set(id, record);
    // A tick on an item that the list no longer holds goes; of a list not sent whole, the tray is
    // asked which ticked items it holds (`lookForPicks`).
    if (whole(list)) {
      for (const itemId of picksOf(id)) {
        if (!record.known.has(itemId)) picked.delete(id + '/' + itemId);
      }
    }
  }

  // The ids of the root's ticked items, in the order they were ticked.
  function picksOf(id) {
    const prefix = id + '/';
    const ids = [];
    for (const key of picked) {
      if (key.startsWith(prefix)) ids.push(key.slice(prefix.length));
    }
    return ids;
  }

  // Roots that left the snapshot take their lists, cards and ticks with them, so that one that comes
  // back starts afresh. A root that came up, or came into the snapshot, has its list asked for
  // again, also when a request was under way (its answer comes from before): at once while the tab
  // is in view, else when the tab is next shown (`cameUp`).
  let rootsUp = new Map();  // root id -> whether it was up, in the last snapshot

  function followDeletedRoots() {
    const now = new Map(state.roots.map((root) => [root.root_id, root.up]));
    for (const id of rootsUp.keys()) {
      if (now.has(id)) continue;
      deletedLists.delete(id);
      dropDeletedCard(id);
      for (const itemId of picksOf(id)) picked.delete(id + '/' + itemId);
    }
    const cameUp = state.roots.filter((root) => root.up && rootsUp.get(root.root_id) !== true).map((root) => root.root_id);
    rootsUp = now;
    for (const id of cameUp) {
      const record = deletedLists.get(id);
      if (record) record.cameUp = true;
    }
    if (tab !== 'deleted' || cameUp.length === 0) return;
    for (const id of cameUp) askDeleted(false, id);
    findDeletedRows();
  }

  function matches(item) {
    return deletedQuery === '' ||
      item.path.toLowerCase().includes(deletedQuery) ||
      item.device_name.toLowerCase().includes(deletedQuery);
  }

  // Whether the tray sent the root's whole list, which the page then searches itself.
  function whole(list) {
    return list.items.length === list.listed;
  }

  // Of a list the tray did not send whole, the rows the page holds for the search in view: the
  // list's own first rows for the empty search, else those the tray answered for it.
  function heldRows(record) {
    const rows = record.rows;
    if (rows && rows.of === record.list && rows.query === deletedQuery) return rows;
    if (deletedQuery !== '') return null;
    const list = record.list;
    record.rows = { of: list, days: record.listDays, query: '', items: list.items.slice(), matching: list.listed };
    return record.rows;
  }

  // The last failure to get rows of the list in view for the search in view.
  function rowsError(record) {
    const error = record.rowsError;
    return error && error.of === record.list && error.query === deletedQuery ? error : null;
  }

  // The rows in view for a root's list: the first `deletedShown` of the matching items, with the
  // list they come from and its days, the count of all matches (null while unknown), whether they
  // are being searched for, and the last failure to get them. A whole list is searched in the page;
  // of any other the tray sends the rows, from the answer it keeps. Until a new list's rows of the
  // search come, the rows of the list before stay in view (`before`), and so does its head line.
  function deletedInView(record) {
    const list = record.list;
    const days = record.listDays;
    if (whole(list)) {
      const found = deletedQuery === '' ? list.items : list.items.filter(matches);
      return { list, days, items: found.slice(0, deletedShown), matching: found.length, searching: false, error: null };
    }
    const error = rowsError(record);
    const rows = heldRows(record);
    if (rows) {
      return { list, days, items: rows.items.slice(0, deletedShown), matching: rows.matching, searching: false, error };
    }
    const before = record.rows;
    if (!error && before && before.query === deletedQuery) {
      return { list: before.of, days: before.days, items: before.items.slice(0, deletedShown), matching: before.matching,
        searching: false, error: null, before: true };
    }
    return { list, days, items: [], matching: null, searching: !error, error };
  }

  // What the page lacks of a root's rows in view: {from, query}, asked from the tray's kept
  // answer; nothing when it holds them, or when asking failed and no click asked again yet.
  function rowsToAsk(record) {
    if (whole(record.list) || rowsError(record)) return null;
    const rows = heldRows(record);
    if (!rows) return { from: 0, query: deletedQuery };
    if (rows.items.length >= Math.min(deletedShown, rows.matching)) return null;
    return { from: rows.items.length, query: deletedQuery };
  }

  // Asks the tray for what the page lacks, for every root of the snapshot that is up: the rows in
  // view, with one request for a root at a time for the same rows, and which of the ticked items
  // the root's list holds. The answers of one call are drawn together, once; then whatever is still
  // lacking is asked for. The promise (none when nothing was asked) holds once they are drawn.
  function findDeletedRows() {
    if (!state) return null;
    const asks = [];
    for (const root of state.roots) {
      const id = root.root_id;
      const record = deletedLists.get(id);
      if (!root.up || !record || !record.list) continue;
      const looking = lookForPicks(id, record);
      if (looking) asks.push(looking);
      const ask = rowsToAsk(record);
      if (!ask) continue;
      const asked = record.finding;
      if (asked && asked.of === record.list && asked.query === ask.query) continue;
      asks.push(askRows(id, record, ask));
    }
    if (asks.length === 0) return null;
    return Promise.all(asks).then(() => {
      deletedVersion++;
      draw(true);
      findDeletedRows();
    });
  }

  // One request for rows: the search's first rows, or the rows after those held. Its answer is
  // taken only while the same rows are still wanted: of the same list, for the same search, after
  // as many rows as the page held when it asked.
  function askRows(id, record, ask) {
    const list = record.list;
    const finding = { of: list, query: ask.query };
    record.finding = finding;
    const wanted = () => {
      const now = deletedLists.get(id);
      if (!now || now.list !== list || deletedQuery !== ask.query) return null;
      const rows = heldRows(now);
      return (rows ? rows.items.length : 0) === ask.from ? now : null;
    };
    const args = { rootId: id, days: record.listDays, query: ask.query, from: ask.from, shown: deletedShown, list: list.list };
    return invoke('deleted', args).then((answer) => {
      const now = wanted();
      if (!now) return;
      now.rowsError = null;
      for (const item of answer.items) now.known.add(item.id);
      // An answer that brings no rows ends the asking, so that no count can keep it going.
      const matching = ask.from + answer.items.length + (answer.items.length > 0 ? answer.more : 0);
      const rows = heldRows(now);
      if (rows) {
        for (const item of answer.items) rows.items.push(item);
        rows.matching = matching;
      } else {
        now.rows = { of: list, days: now.listDays, query: ask.query, items: answer.items, matching };
      }
    }, (error) => {
      const now = wanted();
      if (now) now.rowsError = { of: list, query: ask.query, more: ask.from > 0, text: errorText(error) };
    }).then(() => {
      const now = deletedLists.get(id);
      if (now && now.finding === finding) now.finding = null;
    });
  }

  // Of a list not sent whole, asks the tray which ticked items it holds, of those the page does
  // not know it to hold (ticked on a list before this one, or on its rows in view before this
  // one's came), each once a list: those it holds count, the others are no longer ticked. Until
  // it answers they neither count nor are restored.
  function lookForPicks(id, record) {
    if (whole(record.list)) return null;
    const unknown = picksOf(id).filter((itemId) => !record.known.has(itemId) && !record.looked.has(itemId));
    if (unknown.length === 0) return null;
    for (const itemId of unknown) record.looked.add(itemId);
    const list = record.list;
    const args = { rootId: id, days: record.listDays, query: '', from: 0, shown: 0, list: list.list, picked: unknown };
    return invoke('deleted', args).then((answer) => {
      const now = deletedLists.get(id);
      if (!now || now.list !== list) return;
      const listed = new Set(answer.picked);
      for (const itemId of unknown) {
        if (listed.has(itemId)) now.known.add(itemId);
        else picked.delete(id + '/' + itemId);
      }
    }, () => {});
  }

  // "Show more": 200 more rows on every root's card. A "Show more" that could not be had does not
  // count: the next click asks again for the same rows. The clicked card's last row keeps its
  // place on screen while the rows come, so the new rows stand under it, whatever the cards above
  // it gain.
  function showMoreDeleted(card) {
    const failed = state.roots.some((root) => {
      const record = deletedLists.get(root.root_id);
      const error = root.up && record && record.list ? rowsError(record) : null;
      return error !== null && error.more;
    });
    if (!failed) deletedShown += DELETED_PAGE;
    for (const record of deletedLists.values()) record.rowsError = null;
    const last = card.drawn[card.drawn.length - 1];
    holdPlace(last ? last.tr : null, () => findDeletedRows());
  }

  // The node whose place on screen the drawings of the tab keep, while it is in view.
  let deletedAnchor = null;

  // Keeps `node` where it is on screen over the drawings that `work` causes, until the promise it
  // gives (if any) holds.
  function holdPlace(node, work) {
    deletedAnchor = node;
    const done = work();
    draw(true);
    const release = () => {
      if (deletedAnchor === node) deletedAnchor = null;
    };
    if (done) done.then(release);
    else release();
  }

  // The cards of the tab stay while the page lives, in a holder of their own in the content area
  // that is only hidden while another tab is in view: the way back to the tab builds nothing, and
  // a drawing changes of a card only what changed. A card's rows are kept by item.
  let deletedHolder = null;
  const deletedCards = new Map();  // root id -> card

  const DELETED_NOTE = 'Restore brings it back on every device as it was when deleted. Nothing is replaced: where its ' +
    'name is taken now, it comes back beside it under another. If an antivirus removed it, it may remove it again ' +
    'once it is back here; tell the antivirus to allow it.';

  function holderOfDeleted() {
    if (!deletedHolder) deletedHolder = el('div', { id: 'deleted-cards' });
    return deletedHolder;
  }

  // Whether the tab's cards are hidden, another tab being in view.
  function deletedAway() {
    return holderOfDeleted().classList.contains('away');
  }

  // Brings the cards up to date, keeping the held node's place on screen. What is read of the
  // layout is read before anything changes, so that it costs no layout of its own.
  function placeDeletedCards() {
    const drawn = (node) => node !== null && node.isConnected && node.getClientRects().length > 0;
    const anchor = drawn(deletedAnchor) ? deletedAnchor : null;
    const top = anchor ? anchor.getBoundingClientRect().top : 0;
    const ids = new Set(state.roots.map((root) => root.root_id));
    for (const [id, card] of deletedCards) {
      if (!ids.has(id)) dropDeletedCard(id);
      else card.nearEnd = nearEnd(card);
    }
    placeChildren(holderOfDeleted(), state.roots.map((root) => {
      let card = deletedCards.get(root.root_id);
      if (!card) {
        card = deletedCard(root.root_id);
        deletedCards.set(root.root_id, card);
      }
      drawDeletedCard(card, root);
      return card.node;
    }));
    if (anchor && drawn(anchor) && top >= 0 && top < window.innerHeight) {
      const moved = anchor.getBoundingClientRect().top - top;
      if (moved !== 0) window.scrollBy(0, moved);
    }
  }

  // Takes a root's card out, its pages out of the watch for the view's nearness.
  function dropDeletedCard(id) {
    const card = deletedCards.get(id);
    if (!card) return;
    for (const page of card.rows.children) farPages.unobserve(page);
    card.node.remove();
    deletedCards.delete(id);
  }

  // A root's card, with the parts that its drawings show or leave out.
  function deletedCard(id) {
    const card = {
      node: el('div', { class: 'card' }),
      titleKey: null,
      title: [],
      head: el('div', { class: 'meta' }),
      empty: el('div', { class: 'empty' }),
      restoreSelected: el('button', { class: 'act', 'data-key': id + '/restore_selected',
        onclick: () => undelete(id, card.selected) }),
      selectAll: el('button', { class: 'act', 'data-key': id + '/select_all', onclick: () => {
        for (const row of card.drawn) picked.add(row.key);
        findDeletedRows();
        draw(true);
      } }, 'Select all shown'),
      clearSelection: el('button', { class: 'act', 'data-key': id + '/clear_selection', onclick: () => {
        for (const itemId of card.selected) picked.delete(id + '/' + itemId);
        draw(true);
      } }, 'Clear selection'),
      buttons: el('div', { class: 'buttons' }),
      rows: el('div', { class: 'rows', onclick: onRowClick }),
      showMore: el('button', { class: 'act', 'data-key': id + '/show_more', onclick: () => showMoreDeleted(card) }),
      more: el('div', { class: 'buttons' }),
      note: el('div', { class: 'note' }, DELETED_NOTE),
      selected: [],   // the ids of the root's selected items, as last drawn
      drawn: [],      // the rows in view, in order: {id, key, item, tr, box, go}
      restoring: false,
      nearEnd: true,  // whether the end of its rows was near the view when this drawing began
    };
    card.more.append(card.showMore);
    return card;
  }

  function drawDeletedCard(card, root) {
    const titleKey = [root.name, root.path, root.light, root.light_word].join('\n');
    if (card.titleKey !== titleKey) {
      card.titleKey = titleKey;
      card.title = title(root);
    }
    placeChildren(card.node, [...card.title, ...deletedBody(card, root), card.note]);
  }

  // The parts of the card between its title and its note, brought up to date.
  function deletedBody(card, root) {
    const id = root.root_id;
    const record = deletedLists.get(id);
    const empty = (text) => {
      setText(card.empty, text);
      return card.empty;
    };
    if (!root.up) return [empty('Its daemon is not running, so what was deleted cannot be listed.')];
    if (!record || (record.loading && !record.list)) {
      return [empty("Asking its daemon, which reads the server's history for it: the first time can take a minute.")];
    }
    if (!record.list) return [empty('Cannot list it: ' + record.error)];

    // The head line and the rows come from one list: the root's, or the one before it while this
    // one's rows of the search are on their way.
    const view = deletedInView(record);
    let head = `${view.list.listed} deleted in the last ${view.days} days`;
    if (deletedQuery !== '' && view.matching !== null) head += `, ${view.matching} matching`;
    head += ' · listed at ' + view.list.at_when;
    if (record.loading || view.before) head += ' · asking again…';
    if (present(record.error)) head += ' · could not list it again: ' + record.error;
    if (view.searching) head += ' · searching…';
    if (view.error) head += (view.error.more ? ' · could not show more: ' : ' · could not search it: ') + view.error.text;
    setText(card.head, head);

    if (view.list.listed === 0) return [card.head, empty('Nothing to restore.')];
    if (view.matching === null && view.items.length === 0) return [card.head];
    if (view.matching === 0) return [card.head, empty('Nothing deleted matches.')];

    // The ticked items of the root's list, also those that the search in view does not show: of a
    // whole list in its order, else in the order they were ticked, once the list is known to hold
    // them.
    const list = record.list;
    card.selected = whole(list)
      ? list.items.filter((item) => picked.has(id + '/' + item.id)).map((item) => item.id)
      : picksOf(id).filter((itemId) => record.known.has(itemId));
    const restoring = busy.has(id + '/undelete');
    const count = card.selected.length;
    setText(card.restoreSelected, count ? `Restore selected (${count})` : 'Restore selected');
    setDisabled(card.restoreSelected, restoring || count === 0);
    setDisabled(card.selectAll, restoring);
    setDisabled(card.clearSelection, restoring);
    placeChildren(card.buttons, count ? [card.restoreSelected, card.selectAll, card.clearSelection]
      : [card.restoreSelected, card.selectAll]);
    placeRows(card, id, view.items, restoring);
    const rest = view.matching === null ? 0 : view.matching - view.items.length;
    setText(card.showMore, `Show more (${rest} not shown)`);
    return rest > 0 ? [card.head, card.buttons, card.rows, card.more] : [card.head, card.buttons, card.rows];
  }

  // Whether a row drawn for `drawn` shows `item` as it is.
  function sameItem(drawn, item) {
    return drawn === item || (drawn.id === item.id && drawn.path === item.path && drawn.kind === item.kind &&
      drawn.size === item.size && drawn.when === item.when && drawn.device_name === item.device_name &&
      drawn.folder_gone === item.folder_gone);
  }

  // Makes `items` the card's rows. The rows that stay are kept, and only the others are made or
  // taken out: a "Show more" adds its rows under those in view, and an answer that brings the
  // same rows changes nothing. The rows stand in tables of DELETED_PAGE rows each, so that a full
  // one out of view is not laid out (see the style sheet).
  function placeRows(card, id, items, restoring) {
    const old = card.drawn;
    let kept = 0;
    while (kept < old.length && kept < items.length && sameItem(old[kept].item, items[kept])) kept++;
    if (kept < old.length || kept < items.length) {
      // Past the rows that stay in place, a row that shows the same item is moved, not made anew.
      const spare = new Map();
      for (const row of old.slice(kept)) {
        const same = spare.get(row.key);
        if (same) same.push(row);
        else spare.set(row.key, [row]);
      }
      const drawn = old.slice(0, kept);
      for (const item of items.slice(kept)) {
        const key = id + '/' + item.id;
        const same = spare.get(key) || [];
        const at = same.findIndex((row) => sameItem(row.item, item));
        drawn.push(at >= 0 ? same.splice(at, 1)[0] : deletedRow(id, item, restoring));
      }
      for (const same of spare.values()) {
        for (const row of same) row.tr.remove();
      }
      placeInPages(card, drawn, kept);
      card.drawn = drawn;
    }
    for (const row of card.drawn) {
      const ticked = picked.has(row.key);
      if (row.box.checked !== ticked) row.box.checked = ticked;
    }
    if (card.restoring !== restoring) {
      card.restoring = restoring;
      for (const row of card.drawn) row.go.disabled = restoring;
    }
  }

  // A full page of rows far from the view is not drawn at all (`far`, see the style sheet), which
  // frees what its rows took and spares the drawing of rows a person does not see; it is drawn
  // again as the view nears it. While another tab is in view the pages stay as they are, so that
  // the way back finds drawn those it left drawn.
  const FAR = 2000;  // px above and below the view
  const farPages = new IntersectionObserver((entries) => {
    if (deletedAway()) return;
    for (const entry of entries) entry.target.classList.toggle('far', !entry.isIntersecting);
  }, { rootMargin: `${FAR}px 0px` });

  // Whether the end of the card's rows, where new pages go, is near the view (as the pages were
  // laid out before this drawing).
  function nearEnd(card) {
    if (deletedAway()) return false;
    const end = card.rows.getBoundingClientRect().bottom;
    return end > -FAR && end < window.innerHeight + FAR;
  }

  // Puts the rows from `from` on in their places: row i is the (i % DELETED_PAGE)th of page
  // i / DELETED_PAGE. The rows before `from` are in place already. A new page far from the view
  // starts far.
  function placeInPages(card, drawn, from) {
    const pages = card.rows.children;
    const count = Math.ceil(drawn.length / DELETED_PAGE);
    while (pages.length < count) {
      const page = el('div', { class: card.nearEnd ? 'page' : 'page far' }, el('table', {}));
      farPages.observe(page);
      card.rows.append(page);
    }
    for (let i = from; i < drawn.length; i++) {
      const table = pages[Math.floor(i / DELETED_PAGE)].firstChild;
      const here = table.children[i % DELETED_PAGE];
      if (here !== drawn[i].tr) table.insertBefore(drawn[i].tr, here || null);
    }
    while (pages.length > count) {
      farPages.unobserve(pages[pages.length - 1]);
      pages[pages.length - 1].remove();
    }
    for (const page of pages) page.classList.toggle('full', page.firstChild.children.length === DELETED_PAGE);
  }

  // Every row is a copy of this one, filled in, which costs far less than making each of its
  // elements; one listener on a card's rows takes their clicks.
  const DELETED_ROW = el('tr', {},
    el('td', { class: 'pick' }, el('input', { type: 'checkbox', title: 'Select' })),
    el('td', { class: 'what' }, el('div', {}), el('div', { class: 'meta' })),
    el('td', { class: 'go' }, el('button', { class: 'act' }, 'Restore')));
  const rowOfNode = new WeakMap();  // tr -> the row it draws

  function deletedRow(id, item, restoring) {
    const key = id + '/' + item.id;
    let meta = `${item.size} · deleted ${item.when} by ${item.device_name}`;
    if (item.folder_gone) meta += ' · its folder is deleted too and comes back with it';
    const tr = DELETED_ROW.cloneNode(true);
    const [pick, what, go] = tr.children;
    const box = pick.firstChild;
    box.dataset.key = key + '/pick';
    box.checked = picked.has(key);
    what.firstChild.textContent = item.kind === 'dir' ? item.path + '/' : item.path;
    what.lastChild.textContent = meta;
    const button = go.firstChild;
    button.dataset.key = key + '/restore';
    button.disabled = restoring;
    const row = { id, key, item, tr, box, go: button };
    rowOfNode.set(tr, row);
    return row;
  }

  // A click in a card's rows: a tick box adds its item to the selection or takes it out, as the box
  // now stands; a Restore brings its item back.
  function onRowClick(event) {
    const tr = event.target.closest('tr');
    const row = tr ? rowOfNode.get(tr) : undefined;
    if (!row) return;
    if (event.target === row.box) {
      if (row.box.checked) picked.add(row.key);
      else picked.delete(row.key);
      findDeletedRows();
      draw(true);
    } else if (row.go.contains(event.target)) {
      undelete(row.id, [row.item.id]);
    }
  }

  // The root's restore buttons wait until its list, asked again, is drawn: the summary opens the
  // notice bar, which moves every row down, and a second click of the same hand must not land on
  // the Restore of the row that moved under it.
  async function undelete(id, ids) {
    busy.add(id + '/undelete');
    draw(true);
    await call('undelete', { rootId: id, ids });
    for (const itemId of ids) picked.delete(id + '/' + itemId);
    askDeleted(true, id);
    await deletedListSettled(id);
    busy.delete(id + '/undelete');
    draw(true);
  }

  // ---- Settings

  // Every choice here: the command, then a poll awaited, then a forced draw, so that the controls
  // show what the tray now holds, also after a choice that it failed to keep.
  async function choose(command, args) {
    await call(command, args);
    await freshTick();
    draw(true);
  }

  function drawSettings() {
    return [drawUpdates(), drawLogin(), drawClock()];
  }

  function choice(group, value, label, line, ticked, onclick) {
    return el('label', { class: 'choice' },
      el('input', { type: 'radio', name: group, value, 'data-key': group + '/' + value, checked: ticked, onclick }),
      label,
      el('span', { class: 'meta' }, line));
  }

  function drawUpdates() {
    const update = state.update;
    const policies = [
      ['auto', 'Automatic', 'install each release as it comes'],
      ['notify', 'Notify only', 'show it here and in the menu'],
      ['off', 'Off', 'never check'],
    ];
    const versions = [];
    for (const root of state.roots) {
      if (root.up && root.version !== '' && !versions.includes(root.version)) versions.push(root.version);
    }
    let found;
    if (present(update.asking)) {
      found = el('div', { class: 'meta' }, 'Checking for a new version…');
    } else if (update.up_to_date) {
      found = el('div', { class: 'ok' }, '✓ Up to date' +
        (present(update.latest) ? `: ${update.latest} is the latest` : '') +
        (present(update.checked_when) ? `, checked ${update.checked_when}` : ''));
    } else if (present(update.checked_when)) {
      found = el('div', { class: 'meta' },
        'Last checked ' + update.checked_when + (present(update.latest) ? ': the latest is ' + update.latest : ''));
    } else {
      found = el('div', { class: 'meta' }, 'Not checked yet');
    }
    let waiting = null;
    if (present(update.available)) {
      waiting = el('div', { class: 'todo' },
        `${update.available} is available` + (present(update.waits) ? ': ' + update.waits : ''));
    } else if (present(update.waits)) {
      waiting = el('div', { class: 'meta' }, update.waits);
    }
    // From the click until every daemon asked has answered, in this window or another.
    const askingDaemons = busy.has('update_now') || update.asking_daemons === true;
    let label = 'Check for updates';
    if (askingDaemons) label = 'Asking the daemons…';
    else if (present(update.asking)) label = 'Checking…';
    else if (present(update.available)) label = 'Update to ' + update.available;

    return el('div', { class: 'card' },
      el('h2', {}, 'Updates'),
      el('div', { class: 'choices' }, policies.map(([value, text, line]) =>
        choice('updates', value, text, line, update.policy === value,
          () => choose('set_update_policy', { policy: value })))),
      el('div', { class: 'meta' },
        'This tray ' + update.tray_version + (versions.length ? '; daemons ' + versions.join(', ') : '')),
      found,
      present(update.unanswered) && el('div', { class: 'bad' },
        `Asked at ${update.unanswered}, and the updater has not said how it went: ` +
        '`murla update now` in a terminal shows what it does'),
      waiting,
      present(update.installed) && present(update.installed_when) && el('div', { class: 'meta' },
        `${update.installed} installed ${update.installed_when}` +
        (update.restarting ? '; the tray and the daemons restart into it, a daemon between syncs' : '')),
      present(update.error) && !present(update.asking) && el('div', { class: 'bad' },
        'Could not update' + (present(update.error_when) ? ' since ' + update.error_when : '') + ': ' + update.error),
      update.rejected.length > 0 && el('div', { class: 'meta' },
        'Taken back here, not installed again unless asked: ' + update.rejected.join(', ')),
      present(update.problem) && el('div', { class: 'todo' }, update.problem),
      el('div', { class: 'buttons' },
        el('button', {
          class: 'act',
          'data-key': 'update_now',
          disabled: !update.can_ask || present(update.asking) || askingDaemons,
          title: update.can_ask ? 'Checks now and installs what is newer, whatever the setting above'
            : 'No daemon is running here to ask',
          onclick: updateNow,
        }, label)));
  }

  // The button waits from the click until the tray's state after the round is drawn.
  async function updateNow() {
    if (busy.has('update_now')) return;
    busy.add('update_now');
    draw(true);
    await call('update_now', {});
    await freshTick();
    busy.delete('update_now');
    draw(true);
  }

  function drawLogin() {
    return el('div', { class: 'card' },
      el('h2', {}, 'Start at login'),
      el('label', { class: 'choice' },
        el('input', {
          type: 'checkbox',
          'data-key': 'login',
          checked: state.login,
          onclick: (event) => choose('set_login', { on: event.target.checked }),
        }),
        'Start the tray when I log in'));
  }

  function drawClock() {
    return el('div', { class: 'card' },
      el('h2', {}, 'Clock'),
      el('div', { class: 'choices' },
        choice('clock', '24h', '24-hour', '16:52', state.clock === '24h', () => choose('set_clock', { clock: '24h' })),
        choice('clock', '12h', '12-hour', '4:52 PM', state.clock === '12h', () => choose('set_clock', { clock: '12h' }))),
      present(state.settings_error) && el('div', { class: 'todo' },
        state.settings_error + '; the defaults are in use until a choice here writes it anew.'),
      present(state.settings_path) && el('div', { class: 'meta' }, 'Kept in ' + state.settings_path));
  }

  // ---- Start

  byId('notice-close').addEventListener('click', () => notice(''));

  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    if (event.defaultPrevented || event.isComposing) return;
    const search = byId('deleted-search');
    // The search field clears itself on Escape while it holds text.
    if (event.target === search && search.value !== '') return;
    event.preventDefault();
    invoke('close_window', {}).catch((error) => notice(errorText(error)));
  });

  for (const button of document.querySelectorAll('#tabs button')) {
    button.addEventListener('click', () => setTab(button.dataset.tab));
  }

  // The tab list's keys: left and right select the tab before and after (round the ends).
  byId('tabs').addEventListener('keydown', (event) => {
    const step = { ArrowLeft: -1, ArrowRight: 1 }[event.key];
    if (!step || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    const at = TABS.findIndex(([name]) => name === tab);
    const [next] = TABS[(at + step + TABS.length) % TABS.length];
    setTab(next);
    document.querySelector(`#tabs button[data-tab="${next}"]`).focus();
  });

  const search = byId('deleted-search');
  const onSearch = () => {
    deletedQuery = search.value.trim().toLowerCase();
    deletedShown = DELETED_PAGE;
    clearTimeout(searchTimer);
    searchTimer = setTimeout(findDeletedRows, SEARCH_PAUSE_MS);
    draw(true);
  };
  search.addEventListener('input', onSearch);
  search.addEventListener('search', onSearch);

  byId('deleted-days').addEventListener('change', (event) => {
    deletedDays = Number(event.target.value);
    picked.clear();
    askDeleted(true);
    draw(true);
  });

  byId('deleted-refresh').addEventListener('click', () => {
    askDeleted(true);
    draw(true);
  });

  setInterval(tick, 1000);
  tick();
})();
