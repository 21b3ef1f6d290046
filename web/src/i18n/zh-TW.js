// The page's words in Traditional Chinese, as a teacher in Taiwan says them,
// with the programming terms of Taiwan's textbooks (結構、成員、陣列、函式、
// 指標、變數、參數). The same keys as en.js. What the compiler and the
// programs write stays as they write it.

// What the runner says of a crash, phrase by phrase; a phrase not here stays
// in English.
const crashPhrases = [
  [/^stack overflow, a recursion too deep for the stack of 1 MB/, '堆疊溢位：遞迴太深，超過 1 MB 的堆疊'],
  [/^new found no memory left \(a program may use 256 MB\)/, 'new 找不到可用的記憶體（一個程式最多可用 256 MB）'],
  [/^a null pointer used/, '使用了空指標'],
  [/^index past the end of an array/, '索引超過陣列的結尾'],
  [/^division by zero/, '除以零'],
  [/^division overflow, the lowest value divided by -1/, '除法溢位：最小值除以 -1'],
  [/^aborted/, '程式中止（abort）'],
];
const lineOf = (line, file) => (file ? `${file} 的` : '') + `第 ${line} 行`;

export default {
  title: 'Records：三個關於結構的主控台程式',
  language: '語言',
  programs: '程式',
  choose: '請選一個程式：它會在下面的終端機裡執行，就像在字碼頁 950 的 Windows 主控台上一樣。',
  terminal: '終端機',
  run: '執行',
  stop: '停止',
  terminalKeys:
    '輸入你的答案，再按 Enter；Backspace 可以修改這一行，Ctrl-D 或 Ctrl-Z 再按 Enter 是輸入結束，Ctrl-C 會結束程式（有選取文字時是複製；Ctrl-V 是貼上）。左、右、Home、End 和 Delete 可以修改這一行，上、下可以叫回之前輸入的行。在最後的暫停，按任何一個鍵就結束。先按 Escape 再按 Tab 可以離開終端機。',
  memory: '記憶體',
  step: '逐步執行',
  back: '上一步',
  continue: '繼續',
  memoryKeys:
    '「逐步執行」（F10）一次執行程式的一個敘述，原始碼裡會標出下一個要執行的敘述；這裡會畫出每個函式呼叫的區域變數：程式自己拿到的位址、它們的位元組，以及指標指向哪裡。「上一步」（Shift-F10）顯示前一個狀態，「繼續」會一直執行到結束。這些全部都在網頁裡完成。',
  source: '原始碼',
  files: '檔案',
  runSource: '執行這份原始碼',
  reset: '還原',
  sourceKeys:
    '修改原始碼，再按「執行」（或在原始碼裡按 Ctrl-Enter）：修改過的程式會在這裡、在網頁裡用 Clang 編譯，不會傳到任何地方。F8 會移到下一個標出來的錯誤。Tab 可以離開編輯器。',
  thingsToTry: '動手試試看',
  whatChanged: '改了什麼',
  sourceOf: (name) => name + ' 的原始碼',
  chosen: (name) => name + '：像在主控台一樣在終端機裡輸入，或是修改原始碼再執行。',
  noSuchProgram: (name, names) => `沒有叫做「${name}」的程式。請從這三個程式選一個：${names.join('、')}。`,
  tooLong: '這次的修改太長，放不進連結：重新載入這個分頁時會保留，但複製的連結不會帶著它。',
  beforeYourEdit: '原來的程式，還沒有修改之前：',
  edited: (name) => name + '（已修改）',
  running: (shown) => shown + ' 執行中',
  needsHttp: (stepping) =>
    (stepping ? '逐步執行程式' : '執行修改過的程式') +
    '需要用 http 提供這個網頁：直接從磁碟打開時，網頁無法載入編譯器。沒有修改的程式還是可以執行。',
  noPromiseIntegration: (stepping) =>
    (stepping ? '這個瀏覽器無法逐步執行程式' : '這個瀏覽器無法執行修改過的程式') +
    '：它缺少 WebAssembly JavaScript Promise Integration，程式需要它才能等待輸入（Chrome 和 Edge 從 137 版開始支援）。沒有修改的程式還是可以執行。',
  compiling: (name, stepping) => '正在編譯 ' + name + (stepping ? '，準備逐步執行…' : '…'),
  loadingCompiler: '正在載入編譯器：',
  megabytes: (done, total, percent) => `${done} / ${total} MB（${percent}%）`,
  compilerFailed: (error) => '編譯器出錯了：' + error,
  cantStep: (reason) => '這個程式無法逐步執行：' + reason + '。「執行」還是可以執行它。',
  didNotCompile: (name) => name + ' 編譯失敗，沒有執行。錯誤訊息在終端機裡，原始碼裡也標出來了。',
  couldNotRun: (name, error) => '無法執行 ' + name + '（' + error + '）。',
  compilerFault: (fault) =>
    '沒有執行：' +
    {
      damaged: '編譯器的檔案傳來時已經損壞；請重新載入，或詢問提供這個網頁的人。',
      timeout: '載入編譯器時伺服器不再回應；請重新載入，或詢問提供這個網頁的人。',
      missing: '無法載入編譯器（網路斷了嗎？）；請重新載入，或詢問提供這個網頁的人。',
      stopped: '編譯器在回答之前就停止了；按「執行」會重新啟動它。',
    }[fault],
  runFault: (name, fault) =>
    '無法執行 ' + name + '：' +
    {
      timeout: '伺服器不再回應；請重新載入，或詢問提供這個網頁的人。',
      missing: '它的 worker 無法載入（網路斷了嗎？）；請重新載入，或詢問提供這個網頁的人。',
      stopped: '它的 worker 停止了；按「執行」會重新啟動它。',
    }[fault],
  serveOverHttp: '請用 http 提供這個資料夾：直接從磁碟打開的網頁無法載入它。',
  crashed: (name, words, status) => `${name} 當掉了：${words}，結束狀態 ${status}`,
  crashWords: (words) => {
    for (const [english, chinese] of crashPhrases) {
      if (!english.test(words)) continue;
      const rest = words.replace(english, '');
      const at = /^, line (\d+)(?: of (.+))?$/.exec(rest);
      return chinese + (at ? '，' + lineOf(at[1], at[2]) : rest);
    }
    return words;
  },
  ended: (name, status) => `${name} 已結束，結束狀態 ${status}`,
  stoppedCompiling: (name) => name + ' 在編譯時被停止了，沒有執行。',
  startingToStep: (shown) => shown + ' 開始逐步執行',
  stepping: (shown, where) => `${shown} 逐步執行中${where ? '，' + where : ''}`,
  runningOn: (shown) => `${shown} 正在執行到結束`,
  atTerminal: (status, what) => `${status}：請在終端機${what}`,
  typeALine: '輸入一行',
  pressAKey: '按一個鍵',
  stepCount: (n, earlier) => `第 ${n} 步` + (earlier ? '（之前的狀態：「逐步執行」會依序往後走過保留的狀態）' : ''),
  stepSaid: (n, earlier, where, said) => `第 ${n} 步${earlier ? '（之前的狀態）' : ''}，${where}：${said}`,
  tooManySteps: (limit) => `這次執行超過 ${limit.toLocaleString('en-US')} 步，所以逐步執行停在這裡：「繼續」會把它執行到結束。`,
  runningToTheEnd: '正在執行到結束…',
  sameAddresses: '這些位址和「執行」這份修改時拿到的一樣：逐步執行不會改變記憶體。',
  sameAddressesUnedited: '這些位址和「執行」這個程式時拿到的一樣：逐步執行不會改變記憶體。',
  called: (func) => '呼叫了 ' + func,
  backIn: (func) => '回到 ' + func,
  changed: (what) => what + ' 改變了',
  isNew: (what) => what + ' 出現了',
  freed: (block) => block + ' 被釋放了',
  made: (block) => '建立了 ' + block,
  andThen: '；',
  nothingChanged: '沒有改變',
  frame: (func, where) => `${func}，${where}`,
  line: (line, file) => lineOf(line, file),
  memoryTree: '程式的記憶體：全域變數、依呼叫順序排列的進行中函式呼叫、堆積（heap）',
  globals: '全域變數',
  heap: '堆積（heap）',
  noLocals: '還沒有區域變數',
  moreBlocks: (n) => `… 還有 ${n} 個區塊，沒有顯示`,
  moreCalls: (n) => `… 中間還有 ${n} 個呼叫，沒有顯示`,
  unwritten: '還沒寫入',
  newAtThisStep: '這一步新出現的',
  changedByTheLastStep: '上一步改過的',
  placed: (name, addr, size) => `${name}，位址 ${addr}，${size} 個位元組`,
  size: (n) => `${n} 個位元組`,
  builtIn: (place) => `，建立在 ${place}`,
  builtInFrameOf: (func) => `，建立在 ${func} 的呼叫框裡`,
  padding: (n) => `填充（padding），${n} 個位元組`,
  returns: '傳回值',
  freedMemory: '已釋放的記憶體',
  freedByTheLastStep: '，上一步已釋放',
};
