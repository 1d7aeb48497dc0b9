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
  const confirming = new Set();  // the one action that waits for a confirmation
  const busy = new Set();        // actions under way, whose buttons wait
  let conflictsAskedAt = 0;
  // root id -> {loading, days, token, asked, list, listDays, error, found, finding}. `list` is the
  // last answer of the root's daemon, of `listDays` days. For a list the tray did not send whole,
  // `found` is the tray's last answer for the rows in view, {of, query, shown, list} or with an
  // `error` in place of the list, where `of` is the list it was taken from; `finding` names the
  // rows asked for and not answered yet, in the same form.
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

  function notice(text) {
    byId('notice-text').textContent = text;
    byId('notice').hidden = text === '';
  }

  // A command that a person's choice starts: a text answer or a refusal goes to the notice bar.
  async function call(name, args) {
    try {
      const answer = await invoke(name, args || {});
      if (typeof answer === 'string' && answer !== '') notice(answer);
      return true;
    } catch (error) {
      notice(errorText(error));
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
    if (name === 'deleted') askDeleted(false);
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
    return [tab, { ...state, now: 0 }, [...confirming], [...busy]];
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
    byId('content').setAttribute('aria-labelledby', 'tab-' + tab);

    const content = byId('content');
    const card = ROOT_CARDS[tab];
    if (card && state.roots.length) {
      const shared = [tab, state.file_manager, [...confirming], [...busy]];
      placeCards(content, shared, card);
    } else {
      content.replaceChildren(...drawTab());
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
    const control = [...byId('content').querySelectorAll('[data-key]')].find((node) => node.dataset.key === focusKey);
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
    // Take out what goes first, so that the cards that stay never move.
    const staying = new Set(wanted);
    for (const child of [...content.children]) {
      if (!staying.has(child)) child.remove();
    }
    wanted.forEach((card, i) => {
      const here = content.children[i];
      if (here !== card) content.insertBefore(card, here || null);
    });
  }

  function drawTab() {
    if (tab === 'settings') return drawSettings();
    if (!TABS.some(([name]) => name === tab)) return [];
    if (state.roots.length === 0) return [noRoots()];
    return drawDeleted();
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

  function askToConfirm(key) {
    confirming.clear();
    confirming.add(key);
    draw(true);
  }

  function cancelConfirm() {
    confirming.clear();
    draw(true);
  }

  // ---- Status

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
        el('button', { class: 'act', 'data-key': id + '/sync_now', disabled: !root.up,
          onclick: () => call('act', { rootId: id, what: 'sync_now' }) }, 'Sync now'),
        el('button', { class: 'act', 'data-key': id + '/pause', disabled: !root.up,
          onclick: () => call('act', { rootId: id, what: pausing }) }, root.paused_by_you ? 'Resume' : 'Pause'),
        el('button', { class: 'act', 'data-key': id + '/open_folder', onclick: () => call('open_folder', { rootId: id }) },
          'Open folder'),
        el('button', { class: 'act', 'data-key': id + '/open_server', disabled: root.server === '',
          onclick: () => call('open_server', { rootId: id }) }, 'Open in browser')),
      forgetControls(root));
  }

  function forgetControls(root) {
    if (!root.gone) return null;
    const key = root.root_id + '/forget';
    const waiting = busy.has(key);
    return [
      el('div', { class: 'buttons' },
        el('button', { class: 'act', 'data-key': key, disabled: waiting, onclick: () => askToConfirm(key) }, 'Forget…')),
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
        el('td', { class: 'p' }, moved ? `${activity.path} → ${activity.to}` : activity.path));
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
        onclick: () => askToConfirm(key + '/keep_original') }, 'Keep the original…'),
      el('button', { class: 'act', 'data-key': key + '/keep_copy', disabled: waiting || !conflict.can_swap,
        onclick: () => askToConfirm(key + '/keep_copy') }, 'Keep the copy…'));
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
    await call('conflict', { rootId: root.root_id, seq: conflict.seq, what });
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
      if (!force && record &&
          (record.loading || (record.days === deletedDays && Date.now() - record.asked < DELETED_REUSE_MS))) {
        continue;
      }
      const token = ++deletedToken;
      const days = deletedDays;
      deletedLists.set(id, { ...record, loading: true, days, token, asked: Date.now() });
      deletedVersion++;
      invoke('deleted', { rootId: id, days, shown: deletedShown }).then((list) => {
        const current = deletedLists.get(id);
        if (current && current.token === token) {
          // The tray's rows for the search in view stay in view until it answers for this list.
          deletedLists.set(id, {
            loading: false, days, token, asked: Date.now(), list, listDays: days, found: current.found,
          });
          findDeletedRows(id);
        }
      }, (error) => {
        const current = deletedLists.get(id);
        if (current && current.token === token) {
          deletedLists.set(id, { ...current, loading: false, error: errorText(error) });
        }
      }).then(() => {
        deletedVersion++;
        draw(true);
      });
    }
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

  // Whether an answer of the tray carries every row in view: all its matches, or as many as shown.
  function holdsShown(list) {
    return list.more === 0 || list.items.length >= deletedShown;
  }

  // The rows in view for a root's list: the first `deletedShown` of the matching items. A whole
  // list is searched in the page; of any other the tray sends the rows, from the whole answer it
  // keeps. `matching` counts all matches (null while unknown); `current` says that no rows need
  // asking for; `searching` that nothing for the search in view has come yet.
  function deletedInView(record) {
    const list = record.list;
    const rowsOf = (answer, current) =>
      ({ items: answer.items.slice(0, deletedShown), matching: answer.items.length + answer.more, current });
    if (whole(list)) {
      const found = list.items.filter(matches);
      return { items: found.slice(0, deletedShown), matching: found.length, current: true };
    }
    if (deletedQuery === '' && holdsShown(list)) return rowsOf(list, true);
    // The tray's answer for the same search stays in view, also one for an earlier list or for
    // fewer rows, until the answer asked for comes.
    const found = record.found;
    if (found && found.query === deletedQuery) {
      if (!found.list) {
        return { items: [], matching: null, error: found.error,
          current: found.of === list && found.shown === deletedShown };
      }
      return rowsOf(found.list, found.of === list && holdsShown(found.list));
    }
    if (deletedQuery === '') return rowsOf(list, false);
    return { items: [], matching: null, searching: true, current: false };
  }

  // Asks the tray for the rows in view that the page does not hold, for every root (or the one
  // given) whose list it did not send whole. An answer is taken only while the same rows are
  // wanted of the same list.
  function findDeletedRows(rootId) {
    for (const [id, record] of deletedLists) {
      if (rootId !== undefined && id !== rootId) continue;
      if (!record.list || deletedInView(record).current) continue;
      const wanted = { of: record.list, query: deletedQuery, shown: deletedShown };
      const asked = record.finding;
      if (asked && asked.of === wanted.of && asked.query === wanted.query && asked.shown === wanted.shown) continue;
      record.finding = wanted;
      const wantedNow = (current) => current && current.list === wanted.of &&
        wanted.query === deletedQuery && wanted.shown === deletedShown;
      invoke('deleted', { rootId: id, days: record.listDays, query: wanted.query, kept: true, shown: wanted.shown })
        .then((list) => {
          const current = deletedLists.get(id);
          if (wantedNow(current)) current.found = { ...wanted, list };
        }, (error) => {
          const current = deletedLists.get(id);
          if (wantedNow(current)) current.found = { ...wanted, error: errorText(error) };
        }).then(() => {
          const current = deletedLists.get(id);
          if (current && current.finding === wanted) current.finding = null;
          deletedVersion++;
          draw(true);
        });
    }
  }

  // "Show more": 200 more rows on every root's card.
  function showMoreDeleted() {
    deletedShown += DELETED_PAGE;
    findDeletedRows();
    draw(true);
  }

  function drawDeleted() {
    return state.roots.map((root) => el('div', { class: 'card' },
      title(root),
      drawDeletedBody(root),
      el('div', { class: 'note' },
        'Restore brings it back on every device as it was when deleted. Nothing is replaced: where its name is ' +
        'taken now, it comes back beside it under another. If an antivirus removed it, it may remove it again ' +
        'once it is back here; tell the antivirus to allow it.')));
  }

  function drawDeletedBody(root) {
    const id = root.root_id;
    const record = deletedLists.get(id);
    if (!root.up) {
      return el('div', { class: 'empty' }, 'Its daemon is not running, so what was deleted cannot be listed.');
    }
    if (!record || (record.loading && !record.list)) {
      return el('div', { class: 'empty' },
        "Asking its daemon, which reads the server's history for it: the first time can take a minute.");
    }
    if (!record.list) return el('div', { class: 'empty' }, 'Cannot list it: ' + record.error);

    const list = record.list;
    const view = deletedInView(record);
    const shown = view.items;
    // Of a whole list, the ticked items still listed; else every ticked item of the root, also
    // those that the search in view does not show.
    const selected = whole(list)
      ? list.items.filter((item) => picked.has(id + '/' + item.id)).map((item) => item.id)
      : [...picked].filter((key) => key.startsWith(id + '/')).map((key) => key.slice(id.length + 1));
    const restoring = busy.has(id + '/undelete');

    let head = `${list.listed} deleted in the last ${record.days} days`;
    if (deletedQuery !== '' && view.matching !== null) head += `, ${view.matching} matching`;
    head += ' · listed at ' + list.at_when;
    if (record.loading) head += ' · asking again…';
    if (present(record.error)) head += ' · could not list it again: ' + record.error;
    if (view.searching) head += ' · searching…';
    if (present(view.error)) head += ' · could not search it: ' + view.error;

    const headLine = el('div', { class: 'meta' }, head);
    if (list.listed === 0) return [headLine, el('div', { class: 'empty' }, 'Nothing to restore.')];
    if (view.searching || present(view.error)) return [headLine];
    if (view.matching === 0) return [headLine, el('div', { class: 'empty' }, 'Nothing deleted matches.')];
    return [
      headLine,
      el('div', { class: 'buttons' },
        el('button', {
          class: 'act',
          'data-key': id + '/restore_selected',
          disabled: restoring || selected.length === 0,
          onclick: () => undelete(root, selected),
        }, selected.length ? `Restore selected (${selected.length})` : 'Restore selected'),
        el('button', {
          class: 'act',
          'data-key': id + '/select_all',
          disabled: restoring,
          onclick: () => {
            for (const item of shown) picked.add(id + '/' + item.id);
            draw(true);
          },
        }, 'Select all shown'),
        selected.length > 0 && el('button', {
          class: 'act',
          'data-key': id + '/clear_selection',
          disabled: restoring,
          onclick: () => {
            for (const itemId of selected) picked.delete(id + '/' + itemId);
            draw(true);
          },
        }, 'Clear selection')),
      el('table', {}, shown.map((item) => deletedRow(root, item, restoring))),
      view.matching > shown.length && el('div', { class: 'buttons' },
        el('button', { class: 'act', 'data-key': id + '/show_more', onclick: showMoreDeleted },
          `Show more (${view.matching - shown.length} not shown)`)),
    ];
  }

  function deletedRow(root, item, restoring) {
    const key = root.root_id + '/' + item.id;
    let meta = `${item.size} · deleted ${item.when} by ${item.device_name}`;
    if (item.folder_gone) meta += ' · its folder is deleted too and comes back with it';
    return el('tr', {},
      el('td', { class: 'pick' },
        el('input', {
          type: 'checkbox',
          title: 'Select',
          'data-key': key + '/pick',
          checked: picked.has(key),
          onclick: (event) => {
            if (event.target.checked) picked.add(key);
            else picked.delete(key);
            draw(true);
          },
        })),
      el('td', { class: 'what' },
        el('div', {}, item.kind === 'dir' ? item.path + '/' : item.path),
        el('div', { class: 'meta' }, meta)),
      el('td', { class: 'go' },
        el('button', { class: 'act', 'data-key': key + '/restore', disabled: restoring, onclick: () => undelete(root, [item.id]) },
          'Restore')));
  }

  async function undelete(root, ids) {
    const id = root.root_id;
    busy.add(id + '/undelete');
    draw(true);
    await call('undelete', { rootId: id, ids });
    busy.delete(id + '/undelete');
    for (const itemId of ids) picked.delete(id + '/' + itemId);
    askDeleted(true, id);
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
      found = el('div', { class: 'ok' }, `✓ Up to date: ${update.latest} is the latest, checked ${update.checked_when}`);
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
    let label = 'Check for updates';
    if (present(update.asking)) label = 'Checking…';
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
          disabled: !update.can_ask || present(update.asking),
          title: update.can_ask ? 'Checks now and installs what is newer, whatever the setting above'
            : 'No daemon is running here to ask',
          onclick: () => choose('update_now', {}),
        }, label)));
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
    searchTimer = setTimeout(() => findDeletedRows(), SEARCH_PAUSE_MS);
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
