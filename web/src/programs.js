// The three programs: the files each is made of, in the order the page shows
// them, and the picture that goes with it.
export const programs = {
  student_scores: { files: ['student_scores/student_scores.cpp'] },
  record_by_value: {
    files: ['record_by_value/record_by_value.cpp', 'common/mydata.h'],
    diagram: `main's record                      func's parameter, a copy made at the call
+-----------------+-----+          +-----------------+-----+
| name "Tina Ho"  | age |  ---->   | name "Tina Ho"  | age |   age += 10  ->  15
|   (15 bytes)    |  5  |  copy    |   (15 bytes)    |  5  |   (gone when func returns)
+-----------------+-----+          +-----------------+-----+`,
  },
  member_args: {
    files: ['member_args/member_args.cpp', 'common/mydata.h'],
    diagram: `main's record                      func's parameters, copies made at the call
+-----------------+-----+          +---------------------+-----+
| name "Tina Ho"  | age |          | char* name          | age |   age += 10  ->  15
|   (15 bytes)    |  5  |          |  = address of main's|  5  |   (gone when func returns)
+-----------------+-----+          |    name field       |     |
  ^                                +---------------------+-----+
  +-- func reads main's name through the copied address; the name itself is not copied`,
  },
};

// A file as the compiler sees it: by its own name, in one folder.
export const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);
