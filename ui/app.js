// Placeholder page script: only what the desktop shell's own tests need. The real page script
// replaces this file whole.
'use strict';

(() => {
  const text = document.getElementById('overall-text');
  window.murlaPlaceholderReady = true;
  murlaInvoke('snapshot', {}).then(
    (state) => { text.textContent = 'Murla: ' + JSON.stringify(state); },
    (error) => { text.textContent = 'Murla: ' + String(error); });
})();
