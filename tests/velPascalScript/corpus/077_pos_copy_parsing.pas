program t; uses SysUtils, StrUtils, Math, DateUtils;
var s, key, value: String; p: Int64;
begin
  s := 'name=Velmora';
  p := Pos('=', s);
  key := Copy(s, 1, p - 1);
  value := Copy(s, p + 1, Length(s));
  WriteLn(key);
  WriteLn(value);
end.
