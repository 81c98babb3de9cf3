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

// A file of a dropped folder's handle; one that cannot be had, as above.
function handleFile(handle) {
  return handle.getFile().catch((err) => ({
    name: handle.name,
    arrayBuffer: () => Promise.reject(err),
  }));
}

// The files of a dropped folder's own entries: read through its entry,
// else through its handle (handle, a promise of it, or null). Chromium
// refuses a page opened from disk the entries of what is dropped on it
// (EncodingError: they are named by URLs of the page's origin, which a
// file: page lacks), but lets it read the folder by its handle.
async function folderFiles(entry, handle) {
  try {
    const files = [];
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
      if (batch.length === 0) return files;
      for (const e of batch) if (e.isFile) files.push(await entryFile(e));
    }
  } catch (err) {
    const folder = await handle;
    if (!folder || folder.kind !== 'directory') throw err;
    const files = [];
    for await (const h of folder.values()) if (h.kind === 'file') files.push(await handleFile(h));
    return files;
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
    // What the drop holds is taken before the first await: its data is
    // gone once its event has been handled. A file is the File the drop
    // gives, which reads wherever the page is (its entry, on a page
    // opened from disk, may not; a drop made by a script has none in
    // Chromium); the entry tells a folder, whose files are listed.
    const dropped = [...e.dataTransfer.items]
      .filter((item) => item.kind === 'file')
      .map((item) => {
        const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
        if (entry && entry.isDirectory) {
          const handle = item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(() => null) : null;
          return { folder: entry, handle };
        }
        return { file: item.getAsFile(), entry };
      });
    const files = [];
    for (const d of dropped) {
      if (d.folder) files.push(...(await fromFolder(await folderFiles(d.folder, d.handle))));
      else if (d.file) files.push(d.file);
      else if (d.entry && d.entry.isFile) files.push(await entryFile(d.entry));
    }
    offer(files);
  });
}
