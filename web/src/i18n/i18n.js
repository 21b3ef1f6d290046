// The page's words in the learner's language, English or Traditional Chinese:
// ?lang=zh-TW or ?lang=en in the address, else the first of the browser's
// languages that is one of them (zh-TW, zh-HK and zh-Hant are Chinese). Only
// the page's own words come from here, never what a program writes.
import en from './en.js';
import zhTW from './zh-TW.js';

export const tables = { en, 'zh-TW': zhTW };

export function languageOf(search, languages) {
  const asked = new URLSearchParams(search).get('lang');
  if (asked && Object.hasOwn(tables, asked)) return asked; // not ?lang=__proto__ nor toString
  for (const tag of languages) {
    const l = tag.toLowerCase();
    if (/^zh-(tw|hk|mo|hant)(-|$)/.test(l)) return 'zh-TW';
    if (/^en(-|$)/.test(l)) return 'en';
  }
  return 'en';
}

// Read once: the Node tests, without a page, get English.
export const language = languageOf(
  globalThis.location?.search ?? '',
  globalThis.navigator?.languages ?? [],
);
const table = tables[language];

// The words for key, given what they are about.
export function t(key, ...args) {
  const words = table[key];
  if (words === undefined) throw new Error('no words for ' + key);
  return typeof words === 'function' ? words(...args) : words;
}

// The page's fixed words: data-text names an element's text, data-label its
// aria-label.
export function localise(root) {
  root.documentElement.lang = language;
  root.title = t('title');
  for (const e of root.querySelectorAll('[data-text]')) e.textContent = t(e.dataset.text);
  for (const e of root.querySelectorAll('[data-label]')) e.setAttribute('aria-label', t(e.dataset.label));
}

// The switch between languages: each link opens this address, as it is when
// clicked, in its language.
export function languageLinks(root) {
  for (const link of root.querySelectorAll('a[data-lang]')) {
    const there = () => {
      const url = new URL(root.location.href);
      url.searchParams.set('lang', link.dataset.lang);
      return url.href;
    };
    link.href = there();
    if (link.dataset.lang === language) link.setAttribute('aria-current', 'true');
    link.addEventListener('click', (e) => {
      e.preventDefault();
      root.location.assign(there());
    });
  }
}
