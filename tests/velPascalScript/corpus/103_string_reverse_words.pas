program t; uses SysUtils, StrUtils, Math, DateUtils;
var s, word, result: String; i: Int64;
begin
  s := 'eins zwei drei';
  result := '';
  word := '';
  for i := 1 to Length(s) do
    if s[i] = ' ' then
    begin
      result := word + ' ' + result;
      word := '';
    end
    else
      word := word + s[i];
  result := word + ' ' + result;
  WriteLn(Trim(result));
end.
