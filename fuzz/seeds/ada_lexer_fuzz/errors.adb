"unclosed
 @ 123abc 1__2 16#G# 9#10#
X : String := "a	b";
