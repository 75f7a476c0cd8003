! Reference output for the format tests: gfortran formats each case read
! from standard input, one case per line:
!
!   F|<format>|<item>|<item>...     formatted WRITE with the given format
!   L|<item>|<item>...              list-directed WRITE
!
! Items are tagged: "i<decimal integer>", "d<16 hex digits of the IEEE bits>"
! (exact, signs of zero, infinities and NaNs included) or "a<text>" (the rest
! of the field; the text holds no '|').  All items of a case go through one
! WRITE statement, so the format's state (scale factor, position, reversion)
! carries across them as it would in a program.
!
! Output: for each case a line "@@" and then the records the WRITE produced.
program oracle_format
  implicit none
  integer, parameter :: maxline = 4000, maxitems = 64
  character(len=maxline) :: line, fmt
  character(len=maxline) :: av(maxitems)
  integer :: iv(maxitems), al(maxitems), ni(maxitems), nd(maxitems), na(maxitems)
  real(8) :: dv(maxitems)
  integer(8) :: bits
  integer :: n, ios, len_line, pos, bar, k, j, fmt_len
  character :: mode

  do
    line = ' '
    read (*, '(A)', advance='no', size=len_line, iostat=ios) line
    if (is_iostat_end(ios)) exit
    if (len_line == 0) cycle
    mode = line(1:1)
    pos = 3
    fmt_len = 0
    if (mode == 'F') then
      bar = index(line(pos:len_line), '|')
      if (bar == 0) bar = len_line - pos + 2
      fmt = line(pos:pos + bar - 2)
      fmt_len = bar - 1
      pos = pos + bar
    end if
    n = 0
    ni = 0
    nd = 0
    na = 0
    do while (pos <= len_line)
      bar = index(line(pos:len_line), '|')
      if (bar == 0) bar = len_line - pos + 2
      if (n == maxitems) stop 'too many items in a case'
      n = n + 1
      select case (line(pos:pos))
      case ('i')
        read (line(pos + 1:pos + bar - 2), *) iv(n)
        ni(n) = 1
      case ('d')
        read (line(pos + 1:pos + bar - 2), '(Z16)') bits
        dv(n) = transfer(bits, dv(n))
        nd(n) = 1
      case ('a')
        av(n) = line(pos + 1:pos + bar - 2)
        al(n) = bar - 2
        na(n) = 1
      end select
      pos = pos + bar
    end do

    write (*, '(A)') '@@'
    ! For each k exactly one of ni(k), nd(k), na(k) is 1, so one inner loop
    ! runs and the WRITE sees the items in order, each with its own kind.
    if (mode == 'F') then
      write (*, fmt(1:fmt_len)) ((iv(k), j=1, ni(k)), (dv(k), j=1, nd(k)), &
                                 (av(k)(1:al(k)), j=1, na(k)), k=1, n)
    else
      write (*, *) ((iv(k), j=1, ni(k)), (dv(k), j=1, nd(k)), &
                    (av(k)(1:al(k)), j=1, na(k)), k=1, n)
    end if
  end do
end program oracle_format
