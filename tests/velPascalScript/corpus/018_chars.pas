program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String; i: Int64; c: Char;
begin
  s := 'abc';
  for i := 1 to Length(s) do
  begin
    c := s[i];
    WriteLn(IntToStr(Ord(c)));
  end;
  WriteLn(Chr(72) + Chr(105));
end.
