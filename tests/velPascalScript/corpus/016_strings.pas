program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String;
begin
  s := 'Velmora';
  WriteLn(IntToStr(Length(s)));
  WriteLn(UpperCase(s));
  WriteLn(LowerCase(s));
  WriteLn(Copy(s, 2, 3));
  WriteLn(IntToStr(Pos('mor', s)));
  WriteLn(s + ' ' + 'Mail');
end.
