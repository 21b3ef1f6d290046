// The standard names a learner meets, by the header that the standard
// declares them in: the C library's functions of five headers, and the names
// of four of C++'s. Which headers make each visible under g++ is generated
// from these (web/scripts/gxx-headers.mjs, into gxx-headers.js).
// `remove` is <algorithm>'s here, though <cstdio> has one too: a program
// meets the algorithm far more often than the file's removal.
// `swap` and `move` are <utility>'s, which every header of g++'s brings.
export const namesByHeader = {
  cstring: [
    'memchr memcmp memcpy memmove memset strcat strchr strcmp strcoll strcpy strcspn strerror strlen strncat',
    'strncmp strncpy strpbrk strrchr strspn strstr strtok strxfrm',
  ],
  cstdlib: [
    'abort abs aligned_alloc atexit atof atoi atol atoll at_quick_exit bsearch calloc div exit _Exit free getenv',
    'labs ldiv llabs lldiv malloc mblen mbstowcs mbtowc qsort quick_exit rand realloc srand strtod strtof strtol',
    'strtold strtoll strtoul strtoull system wcstombs wctomb',
  ],
  cstdio: [
    'clearerr fclose feof ferror fflush fgetc fgetpos fgets fopen fprintf fputc fputs fread freopen fscanf fseek',
    'fsetpos ftell fwrite getc getchar perror printf putc putchar puts rename rewind scanf setbuf setvbuf',
    'snprintf sprintf sscanf tmpfile tmpnam ungetc vfprintf vfscanf vprintf vscanf vsnprintf vsprintf vsscanf',
  ],
  cmath: [
    'acos acosh asin asinh atan atan2 atanh cbrt ceil copysign cos cosh erf erfc exp exp2 expm1 fabs fdim floor',
    'fma fmax fmin fmod fpclassify frexp hypot ilogb isfinite isgreater isgreaterequal isinf isless islessequal',
    'islessgreater isnan isnormal isunordered ldexp lgamma llrint llround log log10 log1p log2 logb lrint lround',
    'modf nan nearbyint nextafter nexttoward pow remainder remquo rint round scalbln scalbn signbit sin sinh sqrt',
    'tan tanh tgamma trunc',
  ],
  cctype: ['isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct isspace isupper isxdigit tolower toupper'],
  string: [
    'basic_string char_traits string wstring u16string u32string getline stoi stol stoll stoul stoull stof stod',
    'stold to_string to_wstring',
  ],
  vector: ['vector'],
  algorithm: [
    'adjacent_find all_of any_of binary_search clamp copy copy_backward copy_if copy_n count count_if equal',
    'equal_range fill fill_n find find_end find_first_of find_if find_if_not for_each for_each_n generate',
    'generate_n includes inplace_merge is_heap is_heap_until is_partitioned is_permutation is_sorted',
    'is_sorted_until iter_swap lexicographical_compare lower_bound make_heap max max_element merge min',
    'min_element minmax minmax_element mismatch move_backward next_permutation none_of nth_element partial_sort',
    'partial_sort_copy partition partition_copy partition_point pop_heap prev_permutation push_heap remove',
    'remove_copy remove_copy_if remove_if replace replace_copy replace_copy_if replace_if reverse reverse_copy',
    'rotate rotate_copy sample search search_n set_difference set_intersection set_symmetric_difference',
    'set_union shuffle sort sort_heap stable_partition stable_sort swap_ranges transform unique unique_copy',
    'upper_bound',
  ],
  iomanip: ['get_money get_time put_money put_time quoted resetiosflags setbase setfill setiosflags setprecision setw'],
};

// The C library's macros a learner meets, by the header that the standard
// defines them in: the preprocessor's names, which no syntax tree holds, so
// that they are found in the program's text (headers.js).
export const macrosByHeader = {
  climits: [
    'CHAR_BIT SCHAR_MIN SCHAR_MAX UCHAR_MAX CHAR_MIN CHAR_MAX SHRT_MIN SHRT_MAX USHRT_MAX INT_MIN INT_MAX UINT_MAX',
    'LONG_MIN LONG_MAX ULONG_MAX LLONG_MIN LLONG_MAX ULLONG_MAX',
  ],
  cfloat: ['FLT_MAX FLT_MIN FLT_EPSILON FLT_DIG DBL_MAX DBL_MIN DBL_EPSILON DBL_DIG LDBL_MAX LDBL_MIN LDBL_EPSILON'],
  cstdlib: ['RAND_MAX EXIT_SUCCESS EXIT_FAILURE'],
  cstdio: ['EOF'],
  cmath: ['HUGE_VAL INFINITY NAN'],
};
const byName = (table) =>
  Object.entries(table).flatMap(([header, lines]) => lines.join(' ').split(' ').map((name) => [name, header]));
export const macroNames = new Set(byName(macrosByHeader).map(([name]) => name));

// name -> the header that declares it (or defines it, for a macro).
export const headerOf = Object.fromEntries([...byName(namesByHeader), ...byName(macrosByHeader)]);

// The names that a program uses as types, not as functions or objects.
export const typeNames = new Set(['basic_string', 'char_traits', 'string', 'wstring', 'u16string', 'u32string', 'vector']);

// The standard headers a program may include, C++17's and the C library's,
// that both g++ and the page's compiler have.
export const standardHeaders = [
  'algorithm any array atomic bitset cassert ccomplex cctype cerrno cfenv cfloat charconv chrono cinttypes',
  'ciso646 climits clocale cmath codecvt complex condition_variable cstdarg cstdbool cstddef cstdint cstdio',
  'cstdlib cstring ctgmath ctime cuchar cwchar cwctype deque exception execution filesystem forward_list',
  'fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator limits list locale',
  'map memory memory_resource mutex new numeric optional ostream queue random ratio regex scoped_allocator set',
  'shared_mutex sstream stack stdexcept streambuf string string_view strstream system_error thread tuple',
  'type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector',
  'assert.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h stdarg.h stdbool.h',
  'stddef.h stdint.h stdio.h stdlib.h string.h tgmath.h time.h uchar.h wchar.h wctype.h',
].join(' ').split(' ');
