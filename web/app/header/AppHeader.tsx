import ArrowDropDown from '@mui/icons-material/ArrowDropDown';
import HelpOutline from '@mui/icons-material/HelpOutline';
import Logout from '@mui/icons-material/Logout';
import MenuIcon from '@mui/icons-material/Menu';
import Settings from '@mui/icons-material/Settings';
import Upgrade from '@mui/icons-material/Upgrade';
import VideoLibrary from '@mui/icons-material/VideoLibrary';
import AppBar from '@mui/material/AppBar';
import Avatar from '@mui/material/Avatar';
import Box from '@mui/material/Box';
import Drawer from '@mui/material/Drawer';
import IconButton from '@mui/material/IconButton';
import List from '@mui/material/List';
import ListItemButton from '@mui/material/ListItemButton';
import ListItemIcon from '@mui/material/ListItemIcon';
import ListItemText from '@mui/material/ListItemText';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import Toolbar from '@mui/material/Toolbar';
import Tooltip from '@mui/material/Tooltip';
import Typography from '@mui/material/Typography';
import { useTheme } from '@mui/material/styles';
import useMediaQuery from '@mui/material/useMediaQuery';
import { type MouseEvent, useCallback, useMemo, useState } from 'react';
import toast from 'react-hot-toast';
import { Link, useLocation, useNavigate } from 'react-router';
import { logoImage } from '../../assets/images';
import { setSearchQuery, selectSearchableSpaces } from '../../data/spaces/spacesSlice';
import { spaceThunks } from '../../data/spaces/spaceThunks';
import { DiscountDialog } from '../../features/account/DiscountDialog';
import { ProductDemoDialog } from '../../features/account/ProductDemoDialog';
import { AddLinksModal } from '../../features/assistant/AddLinksModal';
import { logout } from '../auth/logout';
import { guideCategories } from '../help/guideCatalog';
import { useAppDispatch, useAppSelector } from '../hooks';
import { useSignIn, useUser } from '../signIn/hooks';
import { selectCurrentUser } from '../user/userSlice';
import { AddLinksMenu, type AddLinksChoice, type HeaderWidth } from './AddLinksMenu';
import { NavItem } from './NavItem';
import { isNavigationItemActive, navigationItems } from './navigationItems';
import { isPromotionShown } from './promotionRule';
import {
  localMatches,
  searchBoxOptions,
  spaceToOption,
  type SpaceSearchOption,
} from './searchOptions';
import { SpaceSearchBox } from './SpaceSearchBox';
import { spaceIcon } from './spaceIcon';
import { useProfileCheck } from './useProfileCheck';
import { useSearchableSpaces } from './useSearchableSpaces';
import { useServerSpaceSearch } from './useServerSpaceSearch';
import './appHeader.css';

const helpTooltip = 'Help Center – Get Started, Release notes, Learning Guides';

const accountItems = [
  { label: 'View Plans', Icon: Upgrade, action: 'plans' },
  { label: 'Settings', Icon: Settings, action: 'settings' },
  { label: 'Logout', Icon: Logout, action: 'logout' },
] as const;
type AccountAction = (typeof accountItems)[number]['action'];

/** The search box's text and rows, the server search included. */
function useHeaderSearch(userId: string | undefined) {
  const text = useAppSelector((state) => state.spaces.searchQuery);
  useSearchableSpaces(userId);
  const searchable = useAppSelector(selectSearchableSpaces);
  const spaceOptions = useMemo(
    () => searchable.map((space) => ({ ...spaceToOption(space), icon: spaceIcon })),
    [searchable],
  );
  const local = useMemo(() => localMatches(spaceOptions, text), [spaceOptions, text]);
  const { results, isLoading } = useServerSpaceSearch(text, userId, local);
  const options = useMemo(() => searchBoxOptions(text, local, results), [text, local, results]);
  return { text, options, isLoading };
}

/** The top bar of every signed-in screen. */
export default function AppHeader() {
  const theme = useTheme();
  const isDesktop = useMediaQuery(theme.breakpoints.up('md'));
  const isMobile = useMediaQuery(theme.breakpoints.down('sm'));
  const width: HeaderWidth = isDesktop ? 'desktop' : isMobile ? 'mobile' : 'tablet';

  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const signIn = useSignIn();
  const { user: signedIn } = useUser();
  const currentUser = useAppSelector(selectCurrentUser);
  const subscription = useAppSelector((state) => state.billing.subscription);
  const userId = currentUser?.id;

  const [accountAnchor, setAccountAnchor] = useState<HTMLElement | null>(null);
  const [helpAnchor, setHelpAnchor] = useState<HTMLElement | null>(null);
  const [discountOpen, setDiscountOpen] = useState(false);
  const [demoOpen, setDemoOpen] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [assistantOpen, setAssistantOpen] = useState(false);
  const [playlistMode, setPlaylistMode] = useState(false);
  const [pictureFailed, setPictureFailed] = useState(false);

  const profileCheckDone = useProfileCheck(signedIn?.email || undefined);
  const { text, options, isLoading } = useHeaderSearch(userId);
  const promotionShown =
    isDesktop &&
    isPromotionShown({ profileCheckDone, subscription, createdAt: currentUser?.createdAt });

  const onSearch = useCallback((value: string) => dispatch(setSearchQuery(value)), [dispatch]);

  const onSelectOption = async (option: SpaceSearchOption) => {
    dispatch(setSearchQuery(''));
    if (option.type === 'space') {
      navigate(`/open-space/${encodeURIComponent(option.id)}`);
    } else if (option.type === 'resource' && option.spaceId) {
      navigate(
        `/open-space/${encodeURIComponent(option.spaceId)}/${encodeURIComponent(option.id)}`,
      );
    } else if (option.type === 'create_space' && option.searchQuery && userId) {
      const title = option.searchQuery;
      try {
        const space = await dispatch(
          spaceThunks.createSpace({ userId, data: { title, description: '', resources: [] } }),
        ).unwrap();
        if (space?.id) {
          toast.success(`Created space "${title}"`);
          navigate(`/create-space?spaceId=${encodeURIComponent(space.id)}`);
        }
      } catch (reason) {
        toast.error(typeof reason === 'string' ? reason : 'Failed to create space');
      } finally {
        dispatch(setSearchQuery(''));
      }
    }
  };

  const runAccountAction = (action: AccountAction) => {
    if (action === 'plans') navigate('/upgrade');
    else if (action === 'settings') navigate('/settings/general');
    else void logout(signIn).catch(() => undefined);
  };

  const onAddLinks = (choice: AddLinksChoice) => {
    if (choice === 'create-space') {
      navigate('/create-space');
      return;
    }
    setPlaylistMode(choice === 'add-playlist');
    setAssistantOpen(true);
  };
  const closeAssistant = useCallback(() => {
    setAssistantOpen(false);
    setPlaylistMode(false);
  }, []);

  const openHelp = (event: MouseEvent<HTMLElement>) => setHelpAnchor(event.currentTarget);
  const helpOpen = helpAnchor !== null;

  const initial = (signedIn?.name ?? '').trim().charAt(0).toUpperCase();
  const picture = signedIn?.picture && !pictureFailed ? signedIn.picture : undefined;
  const avatarSize = isMobile ? 30 : 36;

  const compactNavigation = (
    <div
      className={
        width === 'mobile'
          ? 'nav-button-group mobile-nav-group'
          : 'nav-button-group tablet-icon-group'
      }
    >
      {navigationItems.map(({ label, icon: Icon, path }) => {
        const active = isNavigationItemActive(path, pathname);
        return (
          <Tooltip key={path} title={label} placement="bottom">
            <button
              type="button"
              aria-label={label}
              aria-current={active ? 'page' : undefined}
              className={active ? 'nav-item active' : 'nav-item'}
              onClick={() => navigate(path)}
            >
              <Icon sx={{ fontSize: width === 'mobile' ? 17 : 20 }} />
            </button>
          </Tooltip>
        );
      })}
      <Tooltip title={helpTooltip}>
        <button
          type="button"
          aria-label="Help"
          aria-haspopup="true"
          aria-expanded={helpOpen ? 'true' : undefined}
          className={`nav-item help-menu-button${helpOpen ? ' nav-group-segment-open' : ''}`}
          onClick={openHelp}
        >
          <HelpOutline sx={{ fontSize: width === 'mobile' ? 18 : 20 }} />
        </button>
      </Tooltip>
    </div>
  );

  return (
    <>
      <AppBar position="static" className="app-header">
        <Toolbar className="app-header-toolbar">
          <Box className="app-header-left">
            {!isDesktop && (
              <IconButton aria-label="menu" color="inherit" onClick={() => setDrawerOpen(true)}>
                <MenuIcon />
              </IconButton>
            )}
            <Link to="/" className="brand-container">
              <img className="logo" src={logoImage} alt="Quorvandelle.ai Logo" />
            </Link>
            <SpaceSearchBox
              value={text}
              onSearch={onSearch}
              options={options}
              onSelectOption={(option) => void onSelectOption(option)}
              isLoading={isLoading}
            />
          </Box>

          {isDesktop && (
            <nav className="nav-button-group" aria-label="Main">
              {navigationItems.map(({ label, icon, path }) => (
                <NavItem
                  key={path}
                  icon={icon}
                  label={label}
                  active={isNavigationItemActive(path, pathname)}
                  onClick={() => navigate(path)}
                />
              ))}
              <Tooltip title={helpTooltip}>
                <button
                  type="button"
                  aria-haspopup="true"
                  aria-expanded={helpOpen ? 'true' : undefined}
                  className={`create-button create-button-mobile help-menu-button nav-group-segment${
                    helpOpen ? ' nav-group-segment-open' : ''
                  }`}
                  onClick={openHelp}
                >
                  <HelpOutline sx={{ fontSize: 20 }} />
                  <span className="nav-group-segment-label">Help</span>
                  <ArrowDropDown />
                </button>
              </Tooltip>
            </nav>
          )}

          <Box className="app-header-right">
            {promotionShown && (
              <>
                <Tooltip title="Click to upgrade!">
                  <button
                    type="button"
                    className="promo-banner"
                    onClick={() => setDiscountOpen(true)}
                  >
                    🎉 50% off - First Time!
                  </button>
                </Tooltip>
                <button type="button" className="demo-button" onClick={() => setDemoOpen(true)}>
                  <VideoLibrary sx={{ fontSize: isMobile ? 20 : 24 }} />
                  <span className="demo-text-desktop">Product Demo</span>
                </button>
              </>
            )}
            {isDesktop && <AddLinksMenu width="desktop" onChoose={onAddLinks} />}
            <Tooltip title="Account settings">
              <IconButton
                aria-label="Account settings"
                aria-controls="menu-appbar"
                aria-haspopup="true"
                onClick={(event) => setAccountAnchor(event.currentTarget)}
                sx={{ p: 0 }}
              >
                <Avatar
                  className="account-avatar"
                  src={picture}
                  alt={signedIn?.name || undefined}
                  slotProps={{ img: { onError: () => setPictureFailed(true) } }}
                  sx={{ width: avatarSize, height: avatarSize }}
                >
                  {signedIn?.picture && initial ? initial : undefined}
                </Avatar>
              </IconButton>
            </Tooltip>
          </Box>
        </Toolbar>

        {!isDesktop && (
          <div
            className={width === 'mobile' ? 'header-second-row mobile' : 'header-second-row tablet'}
          >
            {compactNavigation}
            <AddLinksMenu width={width} onChoose={onAddLinks} />
          </div>
        )}
      </AppBar>

      <Menu
        id="menu-appbar"
        anchorEl={accountAnchor}
        open={accountAnchor !== null}
        onClose={() => setAccountAnchor(null)}
        keepMounted
        anchorOrigin={{ vertical: 'top', horizontal: 'right' }}
        transformOrigin={{ vertical: 'top', horizontal: 'right' }}
        sx={{ mt: '45px' }}
      >
        {accountItems.map(({ label, Icon, action }) => (
          <MenuItem
            key={action}
            onClick={() => {
              setAccountAnchor(null);
              runAccountAction(action);
            }}
          >
            <ListItemIcon>
              <Icon fontSize="small" />
            </ListItemIcon>
            <ListItemText>{label}</ListItemText>
          </MenuItem>
        ))}
      </Menu>

      <Menu
        anchorEl={helpAnchor}
        open={helpOpen}
        onClose={() => setHelpAnchor(null)}
        anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
        transformOrigin={{ vertical: 'top', horizontal: 'right' }}
      >
        {guideCategories.map(({ id, title, icon: Icon }) => (
          <MenuItem
            key={id}
            onClick={() => {
              setHelpAnchor(null);
              navigate(`/help?section=${id}`);
            }}
          >
            <ListItemIcon>
              <Icon fontSize="small" />
            </ListItemIcon>
            <ListItemText>{title}</ListItemText>
          </MenuItem>
        ))}
      </Menu>

      <Drawer
        anchor="left"
        open={drawerOpen && !isDesktop}
        onClose={() => setDrawerOpen(false)}
        slotProps={{
          paper: { sx: { width: 280, background: '#2a2438', color: '#fff', padding: '16px' } },
        }}
      >
        <img
          className="logo"
          src={logoImage}
          alt="Quorvandelle.ai Logo"
          style={{ height: 30, width: 'fit-content' }}
        />
        <List>
          {navigationItems.map(({ label, icon: Icon, path }) => {
            const active = isNavigationItemActive(path, pathname);
            return (
              <ListItemButton
                key={path}
                selected={active}
                sx={{
                  borderRadius: '4px',
                  mb: 1,
                  ...(active ? { backgroundColor: 'rgba(255, 255, 255, 0.1)' } : {}),
                }}
                onClick={() => {
                  navigate(path);
                  setDrawerOpen(false);
                }}
              >
                <ListItemIcon sx={{ color: '#fff' }}>
                  <Icon />
                </ListItemIcon>
                <ListItemText primary={label} />
              </ListItemButton>
            );
          })}
          <Box
            component="li"
            sx={{ borderTop: '1px solid rgba(255,255,255,0.1)', pt: 1, listStyle: 'none' }}
          >
            <Typography variant="caption" sx={{ color: 'rgba(255,255,255,0.7)' }}>
              Help &amp; resources
            </Typography>
          </Box>
          {guideCategories.map(({ id, title, icon: Icon }, index) => (
            <ListItemButton
              key={id}
              component={Link}
              to={`/help?section=${id}`}
              sx={{ mb: index === guideCategories.length - 1 ? 1 : 0.5 }}
              onClick={() => setDrawerOpen(false)}
            >
              <ListItemIcon sx={{ color: '#fff' }}>
                <Icon />
              </ListItemIcon>
              <ListItemText primary={title} />
            </ListItemButton>
          ))}
          {accountItems.map(({ label, Icon, action }) => (
            <ListItemButton
              key={action}
              onClick={() => {
                runAccountAction(action);
                setDrawerOpen(false);
              }}
            >
              <ListItemIcon sx={{ color: '#fff' }}>
                <Icon />
              </ListItemIcon>
              <ListItemText primary={label} />
            </ListItemButton>
          ))}
        </List>
      </Drawer>

      <DiscountDialog open={discountOpen} onClose={() => setDiscountOpen(false)} />
      <ProductDemoDialog open={demoOpen} onClose={() => setDemoOpen(false)} />
      <AddLinksModal
        open={assistantOpen}
        isAddPlaylistMode={playlistMode}
        onClose={closeAssistant}
      />
    </>
  );
}
