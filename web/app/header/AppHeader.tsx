import { Link } from 'react-router';
import { logoImage } from '../../assets/images';
import { logout } from '../auth/logout';
import './appHeader.css';

/** The top bar of every signed-in screen. */
export default function AppHeader() {
  return (
    <header className="app-header">
      <div className="header-content">
        <Link to="/" className="brand-container">
          <img className="logo" src={logoImage} alt="Quorvandelle.ai Logo" />
        </Link>
        <button type="button" className="logout-button" onClick={() => void logout()}>
          Logout
        </button>
      </div>
    </header>
  );
}
