import MenuIcon from '@mui/icons-material/Menu';
import AppBar from '@mui/material/AppBar';
import Box from '@mui/material/Box';
import IconButton from '@mui/material/IconButton';
import Toolbar from '@mui/material/Toolbar';
import { useTheme } from '@mui/material/styles';
import useMediaQuery from '@mui/material/useMediaQuery';
import { useCallback, useRef, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { logoImage } from '../../assets/images';
import { DiscountDialog } from '../../features/account/DiscountDialog';
import { ProductDemoDialog } from '../../features/account/ProductDemoDialog';
import { AddLinksModal } from '../../features/assistant/AddLinksModal';
import { useAppSelector } from '../../data/hooks';
import { useUser } from '../../shared/signIn/hooks';
import { selectCurrentUser } from '../../data/users/userSlice';
import { AccountMenu } from './AccountMenu';
import { AddLinksMenu, type AddLinksChoice, type HeaderWidth } from './AddLinksMenu';
import { HeaderDrawer } from './HeaderDrawer';
import { useHeaderHeightProperty } from './headerHeight';
import { HeaderNavigation } from './HeaderNavigation';
import { HelpButton, HelpMenu } from './HelpMenu';
import { isPromotionShown } from './promotionRule';
import { PromotionButtons } from './PromotionButtons';
import { HeaderSearch } from './search/HeaderSearch';
import { useProfileCheck } from './useProfileCheck';
import './appHeader.css';

/** The top bar of every signed-in screen. */
export default function AppHeader() {
  const theme = useTheme();
  const isDesktop = useMediaQuery(theme.breakpoints.up('md'));
  const isMobile = useMediaQuery(theme.breakpoints.down('sm'));
  const width: HeaderWidth = isDesktop ? 'desktop' : isMobile ? 'mobile' : 'tablet';

  const navigate = useNavigate();
  const { user: signedIn } = useUser();
  const currentUser = useAppSelector(selectCurrentUser);
  const subscription = useAppSelector((state) => state.billing.subscription);
  const userId = currentUser?.id;

  const [helpAnchor, setHelpAnchor] = useState<HTMLElement | null>(null);
  const [discountOpen, setDiscountOpen] = useState(false);
  const [demoOpen, setDemoOpen] = useState(false);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [assistantOpen, setAssistantOpen] = useState(false);
  const [playlistMode, setPlaylistMode] = useState(false);
  const bar = useRef<HTMLElement>(null);
  useHeaderHeightProperty(bar);

  const profileCheckDone = useProfileCheck(signedIn?.email || undefined);
  const promotionShown =
    isDesktop &&
    isPromotionShown({ profileCheckDone, subscription, createdAt: currentUser?.createdAt });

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

  const navigation = (
    <HeaderNavigation
      width={width}
      withPromotion={promotionShown}
      help={
        <HelpButton
          width={width}
          open={helpAnchor !== null}
          onOpen={(event) => setHelpAnchor(event.currentTarget)}
        />
      }
    />
  );

  return (
    <>
      <AppBar ref={bar} position="static" className="app-header">
        <Toolbar
          className={
            promotionShown
              ? 'app-header-toolbar app-header-toolbar--promotion'
              : 'app-header-toolbar'
          }
        >
          <Box className="app-header-left">
            {!isDesktop && (
              <IconButton aria-label="menu" color="inherit" onClick={() => setDrawerOpen(true)}>
                <MenuIcon />
              </IconButton>
            )}
            <Link to="/" className="brand-container">
              <img className="logo" src={logoImage} alt="Quorvandelle.ai Logo" />
            </Link>
            <HeaderSearch userId={userId} />
          </Box>

          {isDesktop && navigation}

          <Box className="app-header-right">
            {promotionShown && (
              <PromotionButtons
                onOffer={() => setDiscountOpen(true)}
                onDemo={() => setDemoOpen(true)}
              />
            )}
            {isDesktop && <AddLinksMenu width="desktop" onChoose={onAddLinks} />}
            <AccountMenu avatarSize={isMobile ? 30 : 36} />
          </Box>
        </Toolbar>

        {!isDesktop && (
          <div
            className={width === 'mobile' ? 'header-second-row mobile' : 'header-second-row tablet'}
          >
            {navigation}
            <AddLinksMenu width={width} onChoose={onAddLinks} />
          </div>
        )}
      </AppBar>

      <HelpMenu anchor={helpAnchor} onClose={() => setHelpAnchor(null)} />
      <HeaderDrawer open={drawerOpen && !isDesktop} onClose={() => setDrawerOpen(false)} />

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
