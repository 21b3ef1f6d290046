// The editor: CodeMirror 6 with C++ highlighting, one editor per file of the
// program, and Clang's diagnostics marked at their lines. Tab is left to move
// the focus on, as a keyboard user expects of a page. onChange(file, text)
// hears of each edit; onRun() is Ctrl-Enter (Cmd-Enter on a Mac), the keyboard's Run.
import { EditorView, basicSetup } from 'codemirror';
import { EditorState, Prec, StateEffect, StateField, Compartment } from '@codemirror/state';
import { indentUnit } from '@codemirror/language';
import { isolateHistory } from '@codemirror/commands';
import { keymap, Decoration } from '@codemirror/view';
import { cpp } from '@codemirror/lang-cpp';
import { setDiagnostics, lintGutter } from '@codemirror/lint';
import { t } from '../i18n/i18n.js';

// The line a stepped program is about to run, marked.
const setStepLine = StateEffect.define();
const stepLine = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setStepLine)) {
        marks = e.value === null ? Decoration.none : Decoration.set([Decoration.line({ class: 'cm-step-line' }).range(e.value)]);
      }
    }
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// Long lines wrap on a narrow screen, where a sideways scroll would hide them.
const narrow = window.matchMedia('(max-width: 40rem)');
const wrapping = () => (narrow.matches ? EditorView.lineWrapping : []);

// The sources are indented by 4 spaces, and so is a line typed into them.
const indentOf = (text) => {
  const m = /^( +)\S/m.exec(text);
  return m ? ' '.repeat(Math.min(8, m[1].length)) : '    ';
};

export class Editor {
  // parent: the element to hold the editors; tabs: the element for the files' tabs.
  constructor(parent, tabs, onChange, onRun) {
    this.parent = parent;
    this.tabs = tabs;
    this.onChange = onChange;
    this.onRun = onRun;
    this.views = new Map(); // file name -> EditorView
    this.shown = null;
    this.wrap = new Compartment();
    narrow.addEventListener('change', () => {
      for (const view of this.views.values()) view.dispatch({ effects: this.wrap.reconfigure(wrapping()) });
    });
  }

  // files: [[name, text]]. Replaces what was there.
  open(files) {
    this.parent.textContent = '';
    this.tabs.textContent = '';
    this.views.clear();
    for (const [name, text] of files) {
      const holder = document.createElement('div');
      holder.id = 'file-' + name.replace(/[^A-Za-z0-9_-]/g, '_');
      holder.setAttribute('role', 'tabpanel');
      holder.className = 'file';
      const tab = document.createElement('button');
      tab.type = 'button';
      tab.setAttribute('role', 'tab');
      tab.textContent = name;
      tab.dataset.file = name;
      tab.setAttribute('aria-controls', holder.id);
      tab.id = 'tab-' + holder.id;
      holder.setAttribute('aria-labelledby', tab.id);
      tab.addEventListener('click', () => this.show(name));
      tab.addEventListener('keydown', (event) => this.moveTab(event, name));
      this.tabs.appendChild(tab);
      this.parent.appendChild(holder);
      const view = new EditorView({
        parent: holder,
        state: this.state(text, name),
      });
      this.views.set(name, view);
    }
    this.show(files[0][0]);
  }

  state(text, name) {
    return EditorState.create({
      doc: text,
      extensions: [
        // Above the default keys, where Ctrl-Enter inserts a blank line.
        Prec.highest(keymap.of([{ key: 'Mod-Enter', run: () => (this.onRun(), true) }])),
        basicSetup,
        cpp(),
        lintGutter(),
        stepLine,
        indentUnit.of(indentOf(text)),
        this.wrap.of(wrapping()),
        EditorView.contentAttributes.of({ 'aria-label': t('sourceOf', name) }),
        EditorState.phrases.of(t('editorPhrases')),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) this.onChange(name, update.state.doc.toString());
        }),
      ],
    });
  }

  show(name) {
    this.shown = name;
    for (const [file, view] of this.views) {
      const here = file === name;
      view.dom.parentElement.hidden = !here;
      const tab = this.tabs.querySelector(`[data-file="${CSS.escape(file)}"]`);
      tab.setAttribute('aria-selected', String(here));
      // One stop for the row of tabs; the arrows move along it.
      tab.tabIndex = here ? 0 : -1;
    }
  }

  // Left and Right (and Home, End) choose the file beside, as in any row of tabs.
  moveTab(event, name) {
    const names = [...this.views.keys()];
    const at = names.indexOf(name);
    const to = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: names.length - 1 }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    const next = names[(to + names.length) % names.length];
    this.show(next);
    this.tabs.querySelector(`[data-file="${CSS.escape(next)}"]`).focus();
  }

  text(name) {
    return this.views.get(name).state.doc.toString();
  }

  // A replacement of the whole text (Reset, an experiment) is one undo step of
  // its own, however soon after another it comes.
  set(name, text) {
    const view = this.views.get(name);
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, annotations: isolateHistory.of('full') });
  }

  // Marks the line about to run (file and line from 1) and brings it into
  // view in the editor's own box, the file's tab chosen; the page itself does
  // not scroll, so that the memory view stays where the learner reads it.
  // null takes the mark away.
  showLine(file, line) {
    for (const [name, view] of this.views) {
      const here = name === file && line >= 1 && line <= view.state.doc.lines;
      const at = here ? view.state.doc.line(line).from : null;
      view.dispatch({ effects: [setStepLine.of(at)] });
      if (!here) continue;
      if (this.shown !== name) this.show(name);
      view.requestMeasure({
        read: () => {
          const block = view.lineBlockAt(at);
          const box = view.scrollDOM;
          const top = block.top + view.documentTop - box.getBoundingClientRect().top + box.scrollTop;
          const margin = 40;
          if (top < box.scrollTop + margin) return Math.max(0, top - margin);
          if (top + block.height > box.scrollTop + box.clientHeight - margin) return top + block.height - box.clientHeight + margin;
          return null;
        },
        write: (to) => {
          if (to !== null) view.scrollDOM.scrollTop = to;
        },
      });
    }
  }

  // Clang's diagnostics, as compiler.js's diagnostics() lists them.
  mark(found) {
    for (const [name, view] of this.views) {
      const doc = view.state.doc;
      const marks = [];
      for (const d of found) {
        if (d.file !== name || d.line < 1 || d.line > doc.lines) continue;
        const line = doc.line(d.line);
        const from = Math.min(line.from + Math.max(d.column - 1, 0), line.to);
        marks.push({
          from,
          to: Math.min(from + 1, line.to),
          severity: d.severity === 'note' ? 'info' : d.severity === 'warning' ? 'warning' : 'error',
          message: d.message,
        });
      }
      view.dispatch(setDiagnostics(view.state, marks));
    }
  }
}
