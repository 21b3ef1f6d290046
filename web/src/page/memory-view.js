// The memory view: a decoded stop (stepper/decode.js) drawn as the calls in progress,
// each a box in call order holding its locals, each local its address, size
// and bytes grouped by member, with arrows from pointers and references to
// what they point into. The same elements are an ARIA tree (tree, treeitem,
// group) that a screen reader walks, and the arrow keys move along it. Its
// words are words.js's, made from the decoded values.
import { maxCells } from '../stepper/decode.js';
import { labelled, viewWords } from './words.js';
const svgNS = 'http://www.w3.org/2000/svg';
const drawnAtOnce = 4096; // byte cells drawn with the view; the rest as they scroll near
const deepCalls = 8; // past as many calls, those off the screen are not laid out (style.css)

const el = (tag, className, text) => {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
};

// A line of the tree that is not an item of it.
function note(text) {
  const li = el('li', 'note', text);
  li.setAttribute('role', 'none');
  return li;
}

// parent's children made the list given: those already there in their place
// are left alone, so that the browser lays out again only what changed.
function place(parent, wanted) {
  let at = parent.firstChild;
  for (const node of wanted) {
    if (node === at) at = at.nextSibling;
    else parent.insertBefore(node, at);
  }
  while (at) {
    const next = at.nextSibling;
    at.remove();
    at = next;
  }
}

// All that a variable's item shows, as one string: two equal ones draw alike.
function signature(v) {
  const parts = [];
  const walk = (n) => {
    parts.push(n.label, n.spoken, n.description ?? '', n.fresh ? 1 : 0, n.changed ? 1 : 0, n.freed ? 1 : 0, n.kind, n.target ?? '', n.more ?? '', n.moreCells ?? 0, n.text ? 1 : 0, n.children.length);
    if (n.children.length) for (const c of n.children) walk(c);
    else for (const c of n.cells.slice(0, maxCells)) parts.push(c.byte, c.unwritten ? 1 : 0, c.changed ? 1 : 0, c.padding ? 1 : 0, c.addr);
  };
  walk(v);
  return parts.join('\u0001');
}

export class MemoryView {
  constructor(root) {
    this.root = root;
    this.tree = null;
    this.arrows = document.createElementNS(svgNS, 'svg');
    this.arrows.setAttribute('class', 'arrows');
    this.arrows.setAttribute('aria-hidden', 'true');
    this.focusKey = null;
    this.closed = new Set(); // the keys of the items the learner closed
    new ResizeObserver(() => this.drawArrows()).observe(root);
  }

  clear() {
    // A new run's view takes the focus back where the old one had it; until
    // it comes, the view itself holds it, so that it does not fall to the page.
    if (this.tree?.contains(document.activeElement)) {
      this.root.tabIndex = -1;
      this.root.focus({ preventScroll: true });
    }
    this.root.textContent = '';
    this.tree = null;
    this.closed.clear();
    this.drawnNow = null;
  }

  // values: decode()'s state, worded here. The tree is kept from one state to the next:
  // an item whose every word and byte is as it was stays where it is, so
  // that a step redraws only what it changed (a heap of many blocks, a deep
  // recursion).
  show(values) {
    const state = labelled(values);
    const hadFocus = Boolean(this.tree?.contains(document.activeElement)) || document.activeElement === this.root;
    const focused = this.tree?.contains(document.activeElement) ? /** @type {HTMLElement} */ (document.activeElement).dataset.key : this.focusKey;
    this.drawn = 0;
    this.later?.disconnect();
    this.later =
      typeof IntersectionObserver === 'function'
        ? new IntersectionObserver(
            (seen) => {
              let any = false;
              for (const e of seen) {
                const row = /** @type {HTMLElement & { fill?: (() => void) | null }} */ (e.target); // a row drawn once seen
                if (!e.isIntersecting || !row.fill) continue;
                this.later.unobserve(row);
                row.style.minHeight = '';
                row.fill();
                row.fill = null;
                any = true;
              }
              if (any) this.drawArrows();
            },
            { rootMargin: '400px' },
          )
        : null;
    this.before = this.drawnNow;
    this.drawnNow = new Map();
    const fresh = !this.tree;
    const tree = this.tree ?? el('ul');
    tree.className = state.frames.length > deepCalls ? 'frames deep' : 'frames';
    const boxes = new Map(fresh ? [] : [...tree.children].filter((c) => c.dataset.key).map((c) => [c.dataset.key, c]));
    const wanted = [];
    // The program's global variables, in a box of their own above main; the
    // blocks that new and malloc made (or that the last step freed), below.
    if (state.globals?.length) wanted.push(this.box(boxes, 'g', viewWords.globals(), 'frame globals', state.globals, 'g'));
    state.frames.forEach((frame, i) => {
      if (i === 1 && state.hidden) wanted.push(note(viewWords.moreCalls(state.hidden)));
      wanted.push(this.box(boxes, `f${i}`, frame.label, 'frame', frame.vars, `f${i}`, viewWords.noLocals()));
    });
    if (state.heap?.length) {
      wanted.push(this.box(boxes, 'h', viewWords.heap(), 'frame heap', state.heap, 'h', null, state.heapMore ? viewWords.moreBlocks(state.heapMore) : null));
    }
    place(tree, wanted);
    if (fresh) {
      tree.setAttribute('role', 'tree');
      tree.setAttribute('aria-label', viewWords.tree());
      this.root.textContent = '';
      this.root.appendChild(tree);
      this.root.appendChild(this.arrows);
      this.tree = tree;
      tree.addEventListener('keydown', (e) => this.key(e));
      tree.addEventListener('click', (e) => {
        const item = e.target.closest('[role=treeitem]');
        if (item) this.focus(item, true);
      });
    }
    const items = this.items();
    for (const i of items) {
      i.tabIndex = -1;
      if (this.closed.has(i.dataset.key) && i.hasAttribute('aria-expanded')) i.setAttribute('aria-expanded', 'false');
    }
    const again = this.sameOrNearest(items, focused);
    if (again) {
      again.tabIndex = 0;
      this.focusKey = again.dataset.key;
      if (hadFocus && document.activeElement !== again) again.focus();
    }
    requestAnimationFrame(() => this.drawArrows());
  }

  // A box (a call, the globals, the heap): the one drawn before under that
  // key, its name and its variables brought up to date, or a new one.
  box(boxes, key, label, className, vars, varKey, none = null, more = null) {
    let item = boxes.get(key);
    if (!item || item.className !== className) {
      item = this.item(label, null, className, key);
      const head = el('div', 'frame-head', label);
      head.setAttribute('aria-hidden', 'true');
      item.appendChild(head);
      item.appendChild(this.group('locals'));
      item.setAttribute('aria-expanded', 'true');
    } else if (item.querySelector(':scope > .frame-head').textContent !== label) {
      item.querySelector(':scope > .frame-head').textContent = label;
      item.setAttribute('aria-label', label);
    }
    const children = vars.map((v, j) => this.variable(v, `${varKey}.${v.key ?? j}`));
    if (!vars.length && none) children.push(note(none));
    if (more) children.push(note(more));
    place(item.querySelector(':scope > .locals'), children);
    return item;
  }

  // The item of that key, else the nearest that holds it (a variable's frame),
  // else the call that now runs: a step that returns leaves the focus with
  // the caller.
  sameOrNearest(items, key) {
    const byKey = new Map(items.map((i) => [i.dataset.key, i]));
    for (let k = key; k; k = k.includes('.') ? k.slice(0, k.lastIndexOf('.')) : null) {
      if (byKey.has(k)) return byKey.get(k);
    }
    const calls = items.filter((i) => /^f\d+$/.test(i.dataset.key));
    return (key && calls.at(-1)) || items[0];
  }

  // spoken: the label as heard, an unwritten value as a word, not as two
  // question marks.
  item(spoken, description, className, key) {
    const li = el('li', className);
    li.setAttribute('role', 'treeitem');
    li.setAttribute('aria-label', spoken);
    if (description) li.setAttribute('aria-description', description);
    li.dataset.key = key;
    li.tabIndex = -1;
    return li;
  }

  group(className) {
    const ul = el('ul', className);
    ul.setAttribute('role', 'group');
    return ul;
  }

  // A variable's item, or the one drawn for it last time where nothing in it
  // changed.
  variable(v, key) {
    const sig = signature(v);
    const old = this.before?.get(key);
    if (old && old.sig === sig) {
      this.drawnNow.set(key, old);
      for (const row of old.item.querySelectorAll('.cells')) if (row.fill) this.later?.observe(row);
      return old.item;
    }
    const parts = new Map();
    const item = this.drawVariable(v, key, old?.parts, parts);
    this.drawnNow.set(key, { sig, item, parts });
    return item;
  }

  // oldParts: the members and elements with parts of their own drawn last
  // time, by key, to be kept where they are as they were (a step that writes
  // one element of a long array redraws that one); parts: those drawn now.
  drawVariable(v, key, oldParts = undefined, parts = new Map()) {
    const item = this.item(v.spoken, v.description, 'var' + (v.fresh ? ' fresh' : '') + (v.freed ? ' freed' : ''), key);
    const head = el('div', 'var-head', v.label);
    head.setAttribute('aria-hidden', 'true');
    item.appendChild(head);
    if (v.target !== undefined) item.dataset.target = v.target;
    if (v.children.length) {
      item.appendChild(this.members(v.children, key, oldParts, parts));
      item.setAttribute('aria-expanded', 'true');
    } else if (v.cells.length) {
      item.appendChild(this.cells(v.cells, v.text, v.moreCells));
    }
    if (v.more) item.appendChild(el('div', 'more', '… ' + v.more));
    return item;
  }

  members(children, key, oldParts = undefined, parts = new Map()) {
    const group = this.group('members');
    children.forEach((c, k) => {
      let sig = null;
      if (c.children.length) {
        sig = signature(c);
        const old = oldParts?.get(`${key}.${k}`);
        if (old && old.sig === sig) {
          for (const row of old.item.querySelectorAll('.cells')) if (row.fill) this.later?.observe(row);
          parts.set(`${key}.${k}`, old);
          for (const [at, part] of oldParts) if (at.startsWith(`${key}.${k}.`)) parts.set(at, part);
          group.appendChild(old.item);
          return;
        }
      }
      const item = this.item(c.spoken, c.description, 'member' + (c.kind === 'padding' ? ' padding' : ''), `${key}.${k}`);
      if (sig !== null) parts.set(`${key}.${k}`, { sig, item });
      const label = el('div', 'member-label', c.label);
      label.setAttribute('aria-hidden', 'true');
      item.appendChild(label);
      if (c.target !== undefined) item.dataset.target = c.target;
      if (c.children.length) {
        item.appendChild(this.members(c.children, `${key}.${k}`, oldParts, parts));
        item.setAttribute('aria-expanded', 'true');
      } else {
        item.appendChild(this.cells(c.cells, c.text, c.moreCells));
      }
      if (c.more) item.appendChild(el('div', 'more', '… ' + c.more));
      group.appendChild(item);
    });
    return group;
  }

  // The bytes in hex, a char array's characters under them; unwritten bytes
  // as ??, padding greyed, what the last step changed marked.
  cells(cells, text, more = 0) {
    const row = el('div', 'cells');
    row.setAttribute('aria-hidden', 'true');
    const fill = () => {
      for (const c of cells.slice(0, maxCells)) {
        const cell = el('span', 'cell' + (c.padding ? ' pad' : '') + (c.unwritten ? ' unwritten' : '') + (c.changed ? ' changed' : ''));
        cell.dataset.addr = c.addr;
        cell.appendChild(el('span', 'hex', c.unwritten ? '??' : c.byte.toString(16).padStart(2, '0')));
        if (text) {
          const ch = c.byte >= 0x20 && c.byte < 0x7f ? String.fromCharCode(c.byte) : c.byte === 0 ? '\\0' : '·';
          cell.appendChild(el('span', 'char', c.unwritten ? ' ' : ch));
        }
        row.appendChild(cell);
      }
      const left = more + Math.max(0, cells.length - maxCells);
      if (left) row.appendChild(el('span', 'more', ' … ' + viewWords.moreBytes(left)));
    };
    // Past the first few thousand, a value's bytes are drawn once they come
    // near the screen: a deep recursion's view stays small.
    this.drawn += Math.min(cells.length, maxCells);
    if (this.drawn <= drawnAtOnce || !this.later) fill();
    else {
      row.style.minHeight = `${Math.ceil(Math.min(cells.length, maxCells) / 16) * 2.6}em`;
      row.fill = fill;
      this.later.observe(row);
    }
    return row;
  }

  drawArrows() {
    const svg = this.arrows;
    svg.textContent = '';
    if (!this.tree) return;
    const box = this.root.getBoundingClientRect();
    svg.setAttribute('width', this.root.scrollWidth);
    svg.setAttribute('height', this.root.scrollHeight);
    const defs = document.createElementNS(svgNS, 'defs');
    defs.innerHTML = '<marker id="arrow-head" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z"/></marker>';
    svg.appendChild(defs);
    // Every place read first, then every path drawn: reading a place after a
    // path went in would lay the page out again for each arrow.
    const cellAt = new Map([...this.tree.querySelectorAll('.cell[data-addr]')].map((c) => [c.dataset.addr, c]));
    const left = -box.left + this.root.scrollLeft;
    const top = -box.top + this.root.scrollTop;
    const paths = [];
    for (const from of this.tree.querySelectorAll('[data-target]')) {
      const to = cellAt.get(from.dataset.target);
      if (!to || from.offsetParent === null || to.offsetParent === null) continue;
      // From the pointer's left side, out into the view's left margin, and
      // up or down to the byte it points at.
      const a = (from.querySelector(':scope > .cells') || from.querySelector(':scope > .var-head, :scope > .member-label')).getBoundingClientRect();
      const b = to.getBoundingClientRect();
      const x1 = a.left + left - 2;
      const y1 = a.top + a.height / 2 + top;
      // Into the byte from its left, level with it, so that the head covers
      // no label above or below it.
      const x2 = b.left + left - 1;
      const y2 = b.top + b.height / 2 + top;
      const gutter = 4;
      paths.push(`M${x1},${y1} C${gutter},${y1} ${gutter},${y2} ${x2},${y2}`);
    }
    const drawn = document.createDocumentFragment();
    for (const d of paths) {
      const path = document.createElementNS(svgNS, 'path');
      path.setAttribute('d', d);
      path.setAttribute('marker-end', 'url(#arrow-head)');
      drawn.appendChild(path);
    }
    svg.appendChild(drawn);
  }

  items() {
    return this.tree ? [...this.tree.querySelectorAll('[role=treeitem]')] : [];
  }

  visible() {
    return this.items().filter((i) => !i.parentElement.closest('[aria-expanded="false"]'));
  }

  focus(item, quiet = false) {
    for (const i of this.items()) i.tabIndex = -1;
    item.tabIndex = 0;
    this.focusKey = item.dataset.key;
    if (!quiet || document.activeElement !== item) item.focus();
  }

  // Opened or closed, and kept so over the next states.
  setOpen(item, open) {
    item.setAttribute('aria-expanded', String(open));
    if (open) this.closed.delete(item.dataset.key);
    else this.closed.add(item.dataset.key);
    this.drawArrows();
  }

  // The keys of a tree: Up and Down, Home and End along the items shown;
  // Right opens an item or goes into it, Left closes it or goes out of it.
  key(e) {
    const item = e.target.closest('[role=treeitem]');
    if (!item) return;
    const shown = this.visible();
    const at = shown.indexOf(item);
    const open = item.getAttribute('aria-expanded');
    let to = null;
    switch (e.key) {
      case 'ArrowDown':
        to = shown[at + 1];
        break;
      case 'ArrowUp':
        to = shown[at - 1];
        break;
      case 'Home':
        to = shown[0];
        break;
      case 'End':
        to = shown[shown.length - 1];
        break;
      case 'ArrowRight':
        if (open === 'false') this.setOpen(item, true);
        else if (open === 'true') to = item.querySelector('[role=treeitem]');
        break;
      case 'ArrowLeft':
        if (open === 'true') this.setOpen(item, false);
        else to = item.parentElement.closest('[role=treeitem]');
        break;
      default:
        return;
    }
    e.preventDefault();
    if (to) this.focus(to);
  }
}
