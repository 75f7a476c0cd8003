! Reference reader for the free-format input tests: gfortran's own
! list-directed READ, driven by a script, prints what it read.
!
! Usage: oracle_listread SCRIPT > TRANSCRIPT
!
! Script lines:
!   OPEN path    open a data file (closing the previous one); prints OPEN
!                and restarts the count of reads
!   I n          READ (u,*) n integers
!   R n          READ (u,*) n double-precision reals
!   A n len      READ (u,*) n texts of len characters
!   M n len      READ (u,*) n groups of (integer, real, text of len characters)
!   F len        READ (u,'(Alen)') one text of len characters
!
! Each read presets its items to sentinels and prints
!   READ k OK|END|ERR
! and, when it succeeded, one line per item:
!   I value | R bits value | A [text] | or "<kind> unchanged" for an item
!   still holding its sentinel.  Reals print their IEEE bits as a signed
!   64-bit integer (exact) followed by ES25.17 (for people).
! After END or ERR the following reads are skipped up to the next OPEN.
program oracle_listread
  use, intrinsic :: iso_fortran_env, only: int64, real64, output_unit
  implicit none
  integer, parameter :: maxn = 200, maxlen = 256
  integer, parameter :: isent = -123456789
  real(real64), parameter :: rsent = -9.87654321e-300_real64
  character(len=4096) :: script, line, path
  character(len=32) :: fmt
  character(len=maxlen) :: cv(maxn)
  integer :: iv(maxn), n, clen, ios, i, ctl, dat, k
  real(real64) :: rv(maxn)
  logical :: have_file, skipping
  character(len=1) :: kind

  call get_command_argument(1, script)
  open (newunit=ctl, file=trim(script), status='old', action='read')
  have_file = .false.
  skipping = .false.
  k = 0
  dat = -1
  do
    read (ctl, '(A)', iostat=ios) line
    if (ios /= 0) exit
    if (len_trim(line) == 0) cycle
    if (line(1:5) == 'OPEN ') then
      if (have_file) close (dat)
      path = adjustl(line(6:))
      open (newunit=dat, file=trim(path), status='old', action='read')
      have_file = .true.
      skipping = .false.
      k = 0
      write (output_unit, '(A)') 'OPEN'
      cycle
    end if
    if (skipping .or. .not. have_file) cycle
    kind = line(1:1)
    n = 1
    clen = 1
    select case (kind)
    case ('I', 'R')
      read (line(2:), *) n
    case ('A', 'M')
      read (line(2:), *) n, clen
    case ('F')
      read (line(2:), *) clen
    end select
    if (n > maxn .or. clen > maxlen) stop 'too many items or too long a text'
    iv = isent
    rv = rsent
    cv = repeat('~', maxlen)
    k = k + 1
    select case (kind)
    case ('I')
      read (dat, *, iostat=ios) (iv(i), i=1, n)
    case ('R')
      read (dat, *, iostat=ios) (rv(i), i=1, n)
    case ('A')
      read (dat, *, iostat=ios) (cv(i)(1:clen), i=1, n)
    case ('M')
      read (dat, *, iostat=ios) (iv(i), rv(i), cv(i)(1:clen), i=1, n)
    case ('F')
      write (fmt, '(A,I0,A)') '(A', clen, ')'
      read (dat, fmt, iostat=ios) cv(1)(1:clen)
    case default
      stop 'bad script line'
    end select
    if (ios < 0) then
      write (output_unit, '(A,I0,A)') 'READ ', k, ' END'
      skipping = .true.
      cycle
    else if (ios > 0) then
      write (output_unit, '(A,I0,A)') 'READ ', k, ' ERR'
      skipping = .true.
      cycle
    end if
    write (output_unit, '(A,I0,A)') 'READ ', k, ' OK'
    do i = 1, n
      select case (kind)
      case ('I')
        call put_int(iv(i))
      case ('R')
        call put_real(rv(i))
      case ('A', 'F')
        call put_text(cv(i)(1:clen))
      case ('M')
        call put_int(iv(i))
        call put_real(rv(i))
        call put_text(cv(i)(1:clen))
      end select
    end do
  end do

contains

  subroutine put_int(v)
    integer, intent(in) :: v
    if (v == isent) then
      write (output_unit, '(A)') 'I unchanged'
    else
      write (output_unit, '(A,I0)') 'I ', v
    end if
  end subroutine put_int

  subroutine put_real(v)
    real(real64), intent(in) :: v
    integer(int64) :: bits
    bits = transfer(v, bits)
    if (bits == transfer(rsent, bits)) then
      write (output_unit, '(A)') 'R unchanged'
    else
      write (output_unit, '(A,I0,1X,ES25.17)') 'R ', bits, v
    end if
  end subroutine put_real

  subroutine put_text(v)
    character(len=*), intent(in) :: v
    if (v == repeat('~', len(v))) then
      write (output_unit, '(A)') 'A unchanged'
    else
      write (output_unit, '(A,A,A)') 'A [', v, ']'
    end if
  end subroutine put_text

end program oracle_listread
