#pragma once
// The lines of an SQL text (a statement's SQL, an update object's ModifySQL, ...).
// The owner hears of every change and closes or unprepares what used the old text.

#include <QString>
#include <QStringList>

#include <functional>

class TIBStrings {
 public:
  QString Text() const { return m_lines.join(QLatin1Char('\n')); }
  void SetText(const QString& text);
  void Add(const QString& line);
  void Clear();
  int Count() const { return int(m_lines.size()); }
  QString Strings(int index) const { return m_lines.value(index); }
  QString operator[](int index) const { return Strings(index); }
  bool IsEmpty() const { return Text().trimmed().isEmpty(); }

  std::function<void()> OnChange;

 private:
  void changed() {
    if (OnChange) OnChange();
  }
  QStringList m_lines;
};

inline void TIBStrings::SetText(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  m_lines = t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
  changed();
}

inline void TIBStrings::Add(const QString& line) {
  m_lines.append(line);
  changed();
}

inline void TIBStrings::Clear() {
  m_lines.clear();
  changed();
}
