// Choosing songs: files, a folder, or either dropped on the page. A
// folder gives the entries folder mode would take (its own, not its
// sub-folders', named as the core's rule names RIX files), in folder
// mode's order.

// Folder mode sorts names by their UTF-8 bytes, which is the order of
// their code points; JavaScript's own comparison, of UTF-16 code units,
// puts astral characters before U+E000..U+FFFF instead.
export function byName(a, b) {
  const x = a.name;
  const y = b.name;
  for (let i = 0, j = 0; i < x.length && j < y.length; ) {
    const p = x.codePointAt(i);
    const q = y.codePointAt(j);
    if (p !== q) return p < q ? -1 : 1;
    i += p > 0xffff ? 2 : 1;
    j += q > 0xffff ? 2 : 1;
  }
  return x.length === y.length ? 0 : x.length < y.length ? -1 : 1;
}

// A dropped entry's file; one that cannot be had stays in the list as
// a file whose bytes cannot be read, so that it gets its line.
function entryFile(entry) {
  return new Promise((ok, fail) => entry.file(ok, fail)).catch((err) => ({
    name: entry.name,
    arrayBuffer: () => Promise.reject(err),
  }));
}

// The files of a dropped folder's own entries.
async function folderFiles(entry) {
  const files = [];
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
    if (batch.length === 0) return files;
    for (const e of batch) if (e.isFile) files.push(await entryFile(e));
  }
}

// Calls add(files) with the songs chosen, sorted; pick(names) resolves
// with whether folder mode takes each name.
export function setUpChoosing({ filesInput, folderInput, dropZone, pick, add }) {
  // Should the worker have stopped, every entry is offered: each then
  // gets a line saying so, rather than the folder vanishing unseen.
  const fromFolder = async (files) => {
    const keep = await pick(files.map((f) => f.name)).catch(() => files.map(() => true));
    return files.filter((f, i) => keep[i]);
  };
  const offer = (files) => add(files.sort(byName));

  filesInput.addEventListener('change', () => {
    offer([...filesInput.files]);
    filesInput.value = '';
  });
  folderInput.addEventListener('change', async () => {
    const own = [...folderInput.files].filter((f) => f.webkitRelativePath.split('/').length === 2);
    folderInput.value = '';
    offer(await fromFolder(own));
  });

  dropZone.addEventListener('dragover', (e) => {
    e.preventDefault();
    dropZone.classList.add('over');
  });
  dropZone.addEventListener('dragleave', () => dropZone.classList.remove('over'));
  dropZone.addEventListener('drop', async (e) => {
    e.preventDefault();
    dropZone.classList.remove('over');
    // The entries are read before the first await: the drop's data is
    // gone once its event has been handled.
    const entries = [...e.dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
    const files = [];
    for (const entry of entries) {
      if (!entry) continue;
      if (entry.isFile) files.push(await entryFile(entry));
      else if (entry.isDirectory) files.push(...(await fromFolder(await folderFiles(entry))));
    }
    offer(files);
  });
}
