#pragma once
// Save dialogs ask before a chosen file is replaced, unless their caller asks its own, translated
// question: the caller keeps one of these alive around the dialog.

class TOwnReplaceQuestion {
 public:
  TOwnReplaceQuestion() { ++depth(); }
  ~TOwnReplaceQuestion() { --depth(); }
  TOwnReplaceQuestion(const TOwnReplaceQuestion&) = delete;
  TOwnReplaceQuestion& operator=(const TOwnReplaceQuestion&) = delete;
  static bool Active() { return depth() > 0; }

 private:
  static int& depth() {
    static int open = 0;
    return open;
  }
};
