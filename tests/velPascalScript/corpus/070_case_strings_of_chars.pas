program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String; i, vowels: Int64;
begin
  s := 'Programmiersprache';
  vowels := 0;
  for i := 1 to Length(s) do
    case s[i] of
      'a', 'e', 'i', 'o', 'u': vowels := vowels + 1;
    end;
  WriteLn(IntToStr(vowels));
end.
